// The fault words parsed and applied to a register, and their help text.
#include "fault_commands.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "virtual_register.h"

namespace kv {
namespace {

using Args = std::vector<std::string>;

// Succeeds only when std::from_chars consumes every character, so empty text, trailing junk, a
// "0x" prefix or a value beyond long all give none. A leading minus parses, but the value < 0 test
// rejects it. Example: ("1F", 16) gives 31, while ("12x") gives none.
std::optional<long> Number(const std::string& text, int base = 10)
{
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || ptr != end || value < 0)
        return std::nullopt;
    return value;
}

// Turns an even-length hex string into bytes, two digits per byte: "0a1B" gives 0x0A, 0x1B. An odd
// length, or any pair that Number rejects (such as "-1" or "g0"), gives none. Empty text gives an
// empty vector, which "garbage" accepts and "raw" refuses.
std::optional<std::vector<uint8_t>> HexBytes(const std::string& text)
{
    std::vector<uint8_t> out;
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto b = Number(text.substr(i, 2), 16);
        if (!b)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(*b));
    }
    return out;
}

// One row of the command table: the word matched against the line's first token, the usage line
// shown in help and in errors, and the inclusive argument-count range. ApplyFaultCommand checks
// that range before apply runs, so apply may index arguments up to minArgs-1 without checking.
struct Command {
    const char* word;
    const char* usage;
    int minArgs;
    int maxArgs;
    // false with a reason for bad arguments.
    std::function<bool(VirtualRegister&, const Args&, std::string&)> apply;
};

// The optional count argument at index i (default 1).
bool Count(const Args& a, std::size_t i, int& n, std::string& error)
{
    // n gets the default first, so a missing argument leaves 1 and callers need not set it
    // themselves.
    n = 1;
    if (a.size() <= i)
        return true;
    const auto v = Number(a[i]);
    // Zero is accepted. Anything above a million, negative or not numeric is refused, which also
    // keeps the int cast below lossless.
    if (!v || *v > 1000000) {
        error = "not a count: " + a[i];
        return false;
    }
    n = static_cast<int>(*v);
    return true;
}

// The command type a fault names, or none with the reason.
std::optional<CommandType> TypeArgument(const std::string& text, std::string& error)
{
    // The upper bound is kCommandTypeCount, exclusive; a number that passes is mapped through
    // FindCommand to its CommandType.
    const auto type = Number(text);
    if (!type || *type >= static_cast<long>(kCommandTypeCount)) {
        error = "a command type is 0-48: " + text;
        return std::nullopt;
    }
    return FindCommand(static_cast<uint32_t>(*type))->type;
}

// Any two digits, named or not: a register may answer codes without a text.
std::optional<ResponseCode> CodeArgument(const std::string& text, std::string& error)
{
    // Only exactly two ASCII digits pass, so "7" or "007" is refused. "05" becomes code value 5
    // and "42" becomes 42, with no check that the enum names that value.
    if (text.size() == 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
        std::isdigit(static_cast<unsigned char>(text[1])))
        return static_cast<ResponseCode>(10 * (text[0] - '0') + (text[1] - '0'));
    error = "a response code is two digits: " + text;
    return std::nullopt;
}

// Shared by the four handshake-step words. a[0] is the error code (0-9999), and a[1] is the
// optional count; both are checked before anything reaches the register's faults. The default code
// 1 is reachable only for close-error, the only one of the four whose minArgs is 0.
bool StepError(VirtualRegister& reg, HandshakeStep step, const Args& a, std::string& error)
{
    long code = 1;
    if (!a.empty()) {
        const auto v = Number(a[0]);
        if (!v || *v > 9999) {
            error = "an error code is 0-9999: " + a[0];
            return false;
        }
        code = *v;
    }
    int n = 1;
    if (!Count(a, 1, n, error))
        return false;
    reg.faults().HandshakeError(step, static_cast<int>(code), n);
    return true;
}

// Wraps a setter that takes only a count into a Command with zero or one argument; the lambda
// captures f by value, so each table row keeps its own copy. Example: "busy 3" calls f with n 3,
// and plain "busy" calls it with 1.
template <class F>
Command Counted(const char* word, const char* usage, F f)
{
    return {word, usage, 0, 1, [f](VirtualRegister& reg, const Args& a, std::string& error) {
                int n = 1;
                if (!Count(a, 0, n, error))
                    return false;
                f(reg.faults(), n);
                return true;
            }};
}

const std::vector<Command>& Commands()
{
    // Built once, on first use, as a function-local static. Its order is both the order in which
    // help lists the words and the search order in ApplyFaultCommand, where the first row whose
    // word matches wins.
    static const std::vector<Command> kCommands = {
        Counted("busy", "busy N: answer the next N frames with BUSY", [](RegisterFaults& f, int n) { f.Busy(n); }),
        Counted("nack", "nack N: refuse the next N sound frames with NACK", [](RegisterFaults& f, int n) { f.Nack(n); }),
        {"silence", "silence: say nothing from now on", 0, 0,
         [](VirtualRegister& reg, const Args&, std::string&) { reg.faults().Silence(); return true; }},
        Counted("silence-after", "silence-after N: fall silent once N more answers went out",
                [](RegisterFaults& f, int n) { f.SilenceAfter(n); }),
        {"speak", "speak: end the silence", 0, 0,
         [](VirtualRegister& reg, const Args&, std::string&) { reg.faults().Speak(); return true; }},
        {"switch-off", "switch-off TYPE [before]: carry out the next command of TYPE (with before: not), then fall silent before its answer leaves",
         1, 2,
         [](VirtualRegister& reg, const Args& a, std::string& error) {
             const auto type = TypeArgument(a[0], error);
             if (!type)
                 return false;
             if (a.size() > 1 && a[1] != "before") {
                 error = "usage: switch-off TYPE [before]";
                 return false;
             }
             // The flag is true only when there is no second argument; "before" passes false.
             reg.faults().SwitchOffAt(*type, a.size() == 1);
             return true;
         }},
        Counted("no-ack", "no-ack [N]: answer without the ACK before it",
                [](RegisterFaults& f, int n) { f.AnswerWithoutAck(n); }),
        Counted("ack-with-answer", "ack-with-answer [N]: ACK and answer in one write",
                [](RegisterFaults& f, int n) { f.AckInSameWrite(n); }),
        {"chunks", "chunks SIZE [N]: write the next N answers in chunks of SIZE bytes", 1, 2,
         [](VirtualRegister& reg, const Args& a, std::string& error) {
             const auto size = Number(a[0]);
             int n = 1;
             // The size is validated before the count, so a bad size is the error reported even
             // when the count is also bad.
             if (!size || *size == 0 || *size > 4096) {
                 error = "a chunk size is 1-4096: " + a[0];
                 return false;
             }
             if (!Count(a, 1, n, error))
                 return false;
             reg.faults().Chunks(static_cast<std::size_t>(*size), n);
             return true;
         }},
        Counted("split-after-etx", "split-after-etx [N]: cut the answer right after the first 0x03 inside it",
                [](RegisterFaults& f, int n) { f.SplitAfterEtxByte(n); }),
        {"garbage", "garbage HEX: write these bytes before the next answer", 1, 1,
         [](VirtualRegister& reg, const Args& a, std::string& error) {
             const auto bytes = HexBytes(a[0]);
             if (!bytes) {
                 error = "not hex: " + a[0];
                 return false;
             }
             reg.faults().GarbageBeforeAnswer(*bytes);
             return true;
         }},
        {"stray-stx", "stray-stx [LEN]: an STX announcing LEN (hex, default FFFF) bytes before the next answer", 0, 1,
         [](VirtualRegister& reg, const Args& a, std::string& error) {
             // With no argument the default 0xFFFF is used, so the error branch that reads a[0] is
             // reached only when a[0] exists. The at-most-0xFFFF check keeps the uint16_t cast
             // lossless.
             const auto length = a.empty() ? std::optional<long>(0xFFFF) : Number(a[0], 16);
             if (!length || *length > 0xFFFF) {
                 error = "a length is at most four hex digits: " + a[0];
                 return false;
             }
             reg.faults().StrayStxBeforeAnswer(static_cast<uint16_t>(*length));
             return true;
         }},
        Counted("duplicate", "duplicate [N]: send the answer a second time after the host's ACK",
                [](RegisterFaults& f, int n) { f.DuplicateAnswer(n); }),
        Counted("stale-pon", "stale-pon [N]: answer with the previous answer's packet order number",
                [](RegisterFaults& f, int n) { f.StalePon(n); }),
        Counted("bad-hmac", "bad-hmac [N]: a wrong HMAC in the next N answers with data",
                [](RegisterFaults& f, int n) { f.BadHmac(n); }),
        Counted("no-hmac", "no-hmac [N]: no HMAC item in the next N answers with data",
                [](RegisterFaults& f, int n) { f.AnswerWithoutHmac(n); }),
        {"code", "code TYPE CODE: answer command type TYPE with response code CODE (\"-\" clears)", 2, 2,
         [](VirtualRegister& reg, const Args& a, std::string& error) {
             const auto type = TypeArgument(a[0], error);
             if (!type)
                 return false;
             std::optional<ResponseCode> code;  // none: "-" clears
             if (a[1] != "-") {
                 code = CodeArgument(a[1], error);
                 if (!code)
                     return false;
             }
             // An empty optional here clears the response-code override for that type.
             reg.faults().ResponseCode(*type, code);
             return true;
         }},
        {"echo-error", "echo-error CODE [N]: error code in the next N echo replies", 1, 2,
         [](VirtualRegister& reg, const Args& a, std::string& e) { return StepError(reg, HandshakeStep::Echo, a, e); }},
        {"init-error", "init-error CODE [N]: error code in the next N Init replies", 1, 2,
         [](VirtualRegister& reg, const Args& a, std::string& e) { return StepError(reg, HandshakeStep::Init, a, e); }},
        {"key-error", "key-error CODE [N]: error code in the next N key replies", 1, 2,
         [](VirtualRegister& reg, const Args& a, std::string& e) { return StepError(reg, HandshakeStep::Key, a, e); }},
        {"close-error", "close-error [CODE] [N]: error code (default 1) in the next N Close replies", 0, 2,
         [](VirtualRegister& reg, const Args& a, std::string& e) { return StepError(reg, HandshakeStep::Close, a, e); }},
        Counted("bad-key-signature", "bad-key-signature [N]: a signature that does not match the key value",
                [](RegisterFaults& f, int n) { f.BadKeySignature(n); }),
        {"forget", "forget: forget the session", 0, 0,
         [](VirtualRegister& reg, const Args&, std::string&) { reg.ForgetSession(); return true; }},
        {"restart-session", "restart-session: take a session of its own (a foreign key-check value, commands \"03\")",
         0, 0, [](VirtualRegister& reg, const Args&, std::string&) { reg.RestartSession(); return true; }},
        {"unsolicited", "unsolicited TAG [CODE]: send an answer frame with group tag TAG (hex, e.g. FF8E02)", 1, 2,
         [](VirtualRegister& reg, const Args& a, std::string& error) {
             // The tag may be up to 0xFFFFFF, e.g. "FF8E02". The answer is default-constructed,
             // and only its response code is set, and only when one is given.
             const auto tag = Number(a[0], 16);
             if (!tag || *tag > 0xFFFFFF) {
                 error = "a group tag is six hex digits: " + a[0];
                 return false;
             }
             RegisterAnswer answer;
             if (a.size() > 1) {
                 const auto code = CodeArgument(a[1], error);
                 if (!code)
                     return false;
                 answer.responseCode = *code;
             }
             reg.SendUnsolicited(static_cast<uint32_t>(*tag), answer);
             return true;
         }},
        {"raw", "raw HEX: write these bytes now", 1, 1,
         [](VirtualRegister& reg, const Args& a, std::string& error) {
             const auto bytes = HexBytes(a[0]);
             // Unlike garbage, raw refuses empty hex.
             if (!bytes || bytes->empty()) {
                 error = "not hex: " + a[0];
                 return false;
             }
             reg.SendRaw(*bytes);
             return true;
         }},
        {"clear", "clear: end every fault", 0, 0,
         [](VirtualRegister& reg, const Args&, std::string&) { reg.faults().Clear(); return true; }},
    };
    return kCommands;
}

}  // namespace

bool ApplyFaultCommand(VirtualRegister& reg, std::string_view line, std::string& error)
{
    // Splits the line on whitespace: the first token selects the command and the rest become its
    // arguments. A blank line is reported as an error here, not ignored.
    std::istringstream in{std::string(line)};
    std::string word;
    if (!(in >> word)) {
        error = "empty command";
        return false;
    }
    Args args;
    for (std::string a; in >> a;)
        args.push_back(a);
    for (const Command& c : Commands()) {
        if (word != c.word)
            continue;
        // Example: "chunks" alone fails here with its usage line, since chunks needs one or two
        // arguments; apply is never called then.
        if (static_cast<int>(args.size()) < c.minArgs || static_cast<int>(args.size()) > c.maxArgs) {
            error = std::string("usage: ") + c.usage;
            return false;
        }
        return c.apply(reg, args, error);
    }
    // Reached only when no row's word matches. The comparison is case-sensitive, so "BUSY" is an
    // unknown command.
    error = "unknown command: " + word;
    return false;
}

std::string FaultCommandHelp()
{
    std::string text;
    // Each usage gets a two-space indent and its own line, matching the indented option list in
    // main's help text.
    for (const Command& c : Commands())
        text += std::string("  ") + c.usage + "\n";
    return text;
}

}  // namespace kv
