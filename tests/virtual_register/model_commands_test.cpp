// Every command type against the register model, from the host's side: one
// register, the table of requests in order, each answer's code and decoded
// members.
#include <set>

#include "model_command_rows.h"
#include "model_fixture.h"

namespace kvtest {
namespace {

TEST_F(ModelTest, AnswersEveryCommandTypeWithTheLayoutOfItsAnswer)
{
    StartModel();
    std::set<kv::CommandType> types;
    for (const ModelCommandRow& row : ModelCommandRows()) {
        Expect(row.type, row.data, row.code, row.members);
        types.insert(row.type);
    }
    EXPECT_EQ(types.size(), kv::kCommandTypeCount);

    const kv::ModelState state = model->State();
    EXPECT_EQ(state.zNo, 2);
    ASSERT_EQ(state.zReports.size(), 1u);
    EXPECT_EQ(state.zReports[0].totals.zTotal, 5875);
    EXPECT_EQ(state.activeCashier, 1);
    EXPECT_EQ(state.logo.width, 384);
    ASSERT_EQ(state.logo.raster.size(), 1800u);
    EXPECT_EQ(state.logo.raster[0], 0xFF);
    EXPECT_EQ(state.displayText, "MERHABA");
    EXPECT_EQ(state.drawerOpenings, 1);
}

}  // namespace
}  // namespace kvtest
