// The register model's standard state, its answers, and its installation on a register.
#include "register_model.h"

#include "command_table.h"
#include "model_answers.h"
#include "virtual_register.h"

namespace kv {

// The units follow the payload scales. VAT 100/1000/2000 are 1%, 10% and 20%. A section limit of
// 1000000 is 10,000.00. PLU 1 costs 10.00. The USD rate 325000 is 32.5. The receipt limit 2500000
// is 25,000.00.
ModelState StandardModelState()
{
    ModelState s;
    // One VAT rate per section, so a rate names exactly one section.
    s.vatRates = {{1, 100}, {2, 1000}, {3, 2000}, {4, 0}};
    s.sections = {
        {1, {"GIDA", 0, 2, 1000000}},
        {2, {"TEMIZLIK", 0, 3, 1000000}},
        {3, {"EKMEK", 0, 1, 1000000}},
        {4, {"MUAF", 0, 4, 1000000}},
    };
    s.plus = {
        {1, {"EKMEK", 1000, 3, 1, "8690000000011"}},
        {2, {"SU 0,5 L", 500, 1, 1, "8690000000028"}},
    };
    // ISO-8859-9: \xDC is Ü, \xDD is İ.
    s.headerLines = {
        {1, {"KV MARKET", 2}},
        {2, {"ATAT\xDCRK CAD. NO:1", 1}},
        {3, {"\xDDSTANBUL", 1}},
    };
    s.typeValues = {{1, {"YEMEK KARTI", 0}}};
    s.currencies = {{1, {"USD", 325000}}, {2, {"EUR", 350000}}};
    // \xDE is Ş.
    s.cashiers = {{1, {"AY\xDE" "E", "1234", 1}}, {2, {"MEHMET", "5678", 2}}};
    s.receiptLimit = 2500000;
    s.adminPassword = 1234;
    s.technicianId = 1;
    s.technicianPassword = "000000";
    s.version = "VR 1.0.0";
    s.versionDescr = "KV VIRTUAL REGISTER";
    return s;
}

// With no clock given, the model uses the system time.
RegisterModel::RegisterModel(ModelOptions options, ModelState state)
    : options_(std::move(options)), state_(std::move(state))
{
    if (!options_.clock)
        options_.clock = [] { return std::time(nullptr); };
}

// The request is built before the lock is taken. The model's time is the clock plus the offset set
// by the date command, read under the same lock as the state the command changes.
RegisterAnswer RegisterModel::Answer(const RegisterCommand& command)
{
    const ModelRequest request(command.commandType, command.payload);
    std::lock_guard lock(mutex_);
    ModelContext context{state_, options_, options_.clock() + state_.clockOffset};
    return AnswerCommand(context, command.commandType, request);
}

ModelState RegisterModel::State() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void RegisterModel::Edit(const std::function<void(ModelState&)>& change)
{
    std::lock_guard lock(mutex_);
    change(state_);
}

std::time_t RegisterModel::Now() const
{
    std::lock_guard lock(mutex_);
    return options_.clock() + state_.clockOffset;
}

// The default clock captures the register by reference, so the model must not answer or report
// time after that register is gone. One hook is installed for each command type, from 0 up to
// kCommandTypeCount - 1. Each hook holds a shared pointer, so the model lives as long as any
// installed hook.
std::shared_ptr<RegisterModel> InstallStandardModel(VirtualRegister& reg, ModelOptions options)
{
    if (!options.clock)
        options.clock = [&reg] { return reg.Now(); };
    auto model = std::make_shared<RegisterModel>(std::move(options));
    for (uint32_t type = 0; type < kCommandTypeCount; ++type) {
        reg.SetAnswerHook(FindCommand(type)->type,
                          [model](const RegisterCommand& command) { return model->Answer(command); });
    }
    return model;
}

}  // namespace kv
