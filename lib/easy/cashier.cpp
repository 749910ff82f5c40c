// Cashiers, log-ins and the register's date and time.
#include <cstdio>
#include <ctime>

#include "command_runner.h"
#include "easy_context.h"
#include "reply_records.h"

namespace kv::easy {
namespace {

// A time_t value in seconds, turned into the register's date and time in local time.
struct DateTimeIn {
    uint32_t timeValue;
};

// The arguments of KV_set_cashier; name and password are copied into the record's fixed-width
// fields.
struct CashierIn {
    int id;
    const char* name;
    const char* password;
    int active;
};

struct CashierIdIn {
    int id;
};

// Carries the terminal as well, so the command's check can see a null terminal.
struct LoginIn {
    const char* terminal;
    int id;
    const char* password;
};

struct AdminIn {
    int password;
};

// Packs the local date as day, month and year modulo 1000. For example, 5 March 2024 at 14:07
// gives date 5*10000 + 3*100 + 24 = 50324 and time 1407. A failed localtime_r fails the fill.
bool FillDateTime(const DateTimeIn& in, datetime_args& r)
{
    const std::time_t t = in.timeValue;
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return false;
    r.date = local.tm_mday * 10000 + (local.tm_mon + 1) * 100 + (local.tm_year + 1900) % 1000;
    r.time = local.tm_hour * 100 + local.tm_min;
    return true;
}

// Marked to expect no reply from the register.
constexpr Command<DateTimeIn, datetime_args> kSetDateTime{
    .shape = {.type = CommandType::SetDateTime, .reply = ReplyMode::None},
    .fill = FillDateTime,
};

// The password's length is checked against 4, with KV_ERROR_SET_CASHIER_PASSWORD_LENGTH as the
// error for that check.
constexpr Command<CashierIn, cashier_args> kSetCashier{
    .shape = {.label = "Cashier set", .type = CommandType::DefineCashier},
    .checks = {{TextNotOfLength<&CashierIn::password, 4>, KV_ERROR_SET_CASHIER_PASSWORD_LENGTH}},
    .fill =
        [](const CashierIn& in, cashier_args& r) {
            CopyFixed(r.descr, sizeof r.descr, in.name);
            CopyFixed(r.password, sizeof r.password, in.password);
            r.isactive = in.active;
            // The fill succeeds only if PutId can place the id in the record's field.
            return PutId(in.id, r.cashierId);
        },
};

// The reply is parsed as a TCashierInfo and copied whole into the caller's info.
constexpr Command<CashierIdIn, read_cashier_args, TCashierInfo, TCashierInfo> kGetCashier{
    .shape = {.label = "KV_get_cashier", .type = CommandType::ReadCashier, .reply = ReplyMode::Parsed,
              .clear = Clear::AfterSend},
    .fill = [](const CashierIdIn& in, read_cashier_args& r) { return PutId(in.id, r.cashierid); },
    .deliver = CopyWhole<TCashierInfo>,
};

// The active cashier's id, then that cashier read with a second command.
constexpr DataQuery<active_cashier_reply, TCashierInfo> kGetActiveCashier{
    .shape = {.label = "KV_get_active_cashier",
              .type = CommandType::DataQuery,
              .reply = ReplyMode::Parsed,
              .queryKind = kQueryActiveCashier,
              .clear = Clear::AfterSend},
    .deliver = [](const char* terminal, const active_cashier_reply& active,
                  TCashierInfo& out) { return KV_get_cashier(terminal, active.value, &out); },
};

// The check is true for a null terminal or null password; the fill copies the password with
// CopyFixed.
constexpr Command<LoginIn, cashier_login_args> kLoginCashier{
    .shape = {.label = "Cashier login", .type = CommandType::CashierLogin, .emptyCheck = false},
    .checks = {{[](const LoginIn& in) { return in.terminal == nullptr || in.password == nullptr; }}},
    .fill =
        [](const LoginIn& in, cashier_login_args& r) {
            CopyFixed(r.password, sizeof r.password, in.password);
            return PutId(in.id, r.cashierid);
        },
};

constexpr Command<AdminIn, admin_login_args> kLoginAdmin{
    .shape = {.label = "Admin login", .type = CommandType::AdminLogin, .emptyCheck = false},
    .fill =
        [](const AdminIn& in, admin_login_args& r) {
            // The admin password is an integer and is copied unchanged; this fill never fails.
            r.password = in.password;
            return true;
        },
};

}  // namespace
}  // namespace kv::easy

extern "C" {

using namespace kv::easy;

KV_EXPORT int KV_set_datetime(const char* terminal, uint32_t time_value)
{
    return RunCommand(kSetDateTime, terminal, DateTimeIn{time_value});
}

KV_EXPORT int KV_set_cashier(const char* terminal, int cashier_id, const char* name, const char* password,
                             int active)
{
    return RunCommand(kSetCashier, terminal, CashierIn{cashier_id, name, password, active});
}

KV_EXPORT int KV_get_cashier(const char* terminal, int cashier_id, TCashierInfo* info)
{
    return RunCommand(kGetCashier, terminal, CashierIdIn{cashier_id}, info);
}

KV_EXPORT int KV_get_active_cashier(const char* terminal, TCashierInfo* info)
{
    return RunCommand(kGetActiveCashier, terminal, QueryParams{}, info);
}

// The terminal is passed twice: once to address the command and once inside LoginIn for the check.
KV_EXPORT int KV_login_cashier(const char* terminal, int cashier_id, const char* password)
{
    return RunCommand(kLoginCashier, terminal, LoginIn{terminal, cashier_id, password});
}

KV_EXPORT int KV_login_admin(const char* terminal, int password)
{
    return RunCommand(kLoginAdmin, terminal, AdminIn{password});
}

}  // extern "C"
