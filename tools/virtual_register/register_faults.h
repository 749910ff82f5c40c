// Faults the virtual register can be told to commit, scripted by a test (any
// thread) or by the operator of the program (command-line options and lines
// on standard input, same words). Counted faults apply to the next frames or
// answers and then wear off; the others hold until cleared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "command_table.h"
#include "response_texts.h"

namespace kv {

enum class HandshakeStep { Echo, Init, Key, Close };
constexpr std::size_t kHandshakeStepCount = 4;

// How the next answer goes on the wire; taken once per answer.
struct AnswerWireFaults {
    bool withoutAck = false;     // the frame goes out without the ACK before it
    bool ackInSameWrite = false; // ACK and frame in one write, no answer delay
    std::size_t chunkSize = 0;   // written in chunks of this size (0: one write)
    bool splitAfterEtxByte = false;  // first chunk ends right after the first 0x03 inside the frame
    std::vector<uint8_t> garbageBefore;
    bool duplicate = false;      // the frame is sent a second time after the host's ACK
    bool stalePon = false;       // the answer carries the previous answer's packet order number
};

class RegisterFaults {
public:
    // Line faults: answer the next n sound frames with BUSY, or with NACK.
    void Busy(int frames);
    void Nack(int frames);
    // Say nothing at all (no ACK, no NACK, no answer) from now, or once n
    // more answers have been sent; Speak ends it.
    void Silence();
    void SilenceAfter(int answers);
    void Speak();
    // Switched off while answering the next command of the type: the register
    // carries it out (or, with carryOut false, does not), acknowledges its
    // frame and falls silent before the answer leaves; Speak ends the silence.
    void SwitchOffAt(CommandType commandType, bool carryOut = true);

    // Answer faults, each for the next n answers.
    void AnswerWithoutAck(int answers = 1);
    void AckInSameWrite(int answers = 1);
    void Chunks(std::size_t size, int answers = 1);
    void SplitAfterEtxByte(int answers = 1);
    void GarbageBeforeAnswer(std::vector<uint8_t> bytes);
    // An STX announcing `length` bytes right before the next answer frame: the
    // start of a frame that never comes.
    void StrayStxBeforeAnswer(uint16_t length = 0xFFFF);
    void DuplicateAnswer(int answers = 1);
    void StalePon(int answers = 1);
    // The next n command answers that carry data get a wrong HMAC, or none.
    void BadHmac(int answers = 1);
    void AnswerWithoutHmac(int answers = 1);

    // Command answers of this type carry the response code instead of "00",
    // until cleared with no code.
    void ResponseCode(CommandType commandType, std::optional<kv::ResponseCode> code);

    // The next n replies of the step carry the error code; a Close reply with
    // an error leaves no new session.
    void HandshakeError(HandshakeStep step, int code, int times = 1);
    // The next n key replies carry a signature that does not match the value.
    void BadKeySignature(int times = 1);

    void Clear();

    // Taken by the register thread.
    enum class FrameVerdict { Answer, Busy, Nack, Silent };
    FrameVerdict TakeFrameVerdict();
    bool Silent() const;
    // Taken for each sound command: whether the register is switched off at it.
    enum class SwitchOff { No, AfterCarryingOut, BeforeCarryingOut };
    SwitchOff TakeSwitchOff(CommandType commandType);
    // The wire faults of the answer about to be sent; counts it for SilenceAfter.
    AnswerWireFaults TakeAnswerFaults();
    bool TakeBadHmac();
    bool TakeNoHmac();
    std::optional<kv::ResponseCode> ResponseCodeFor(CommandType commandType) const;
    int TakeHandshakeError(HandshakeStep step);
    bool TakeBadKeySignature();

private:
    static bool TakeOne(int& counter);

    mutable std::mutex mutex_;
    int busy_ = 0;
    int nack_ = 0;
    bool silent_ = false;
    int silenceAfter_ = -1;
    std::map<CommandType, bool> switchOffAt_;  // carried out first
    int withoutAck_ = 0;
    int ackInSameWrite_ = 0;
    int chunked_ = 0;
    std::size_t chunkSize_ = 0;
    int splitAfterEtx_ = 0;
    std::vector<uint8_t> garbage_;
    int duplicate_ = 0;
    int stalePon_ = 0;
    int badHmac_ = 0;
    int noHmac_ = 0;
    std::map<CommandType, kv::ResponseCode> responseCodes_;
    struct StepError {
        int code = 0;
        int times = 0;
    };
    std::array<StepError, kHandshakeStepCount> stepErrors_{};
    int badKeySignature_ = 0;
};

}  // namespace kv
