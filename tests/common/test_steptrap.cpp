#include "common/error.h"
#include "common/steptrap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Report {
    QString location;
    QString description;
    int step;
};

TEST(StepTrap, ReportsTheFailingStepAndCarriesOn) {
    std::vector<Report> reports;
    const QString location = tabvance::locationText(QStringLiteral("Tabvance"), QStringLiteral("Form1"),
                                                    QStringLiteral("PushButton4_Click"));
    EXPECT_EQ(location, QStringLiteral("in Tabvance2021/08/31.Form1.PushButton4_Click "));
    tabvance::StepTrap trap(location, [&](const QString& l, const QString& d, int s) { reports.push_back({l, d, s}); });

    std::vector<int> ran;
    EXPECT_TRUE(trap.step(100, [&] { ran.push_back(100); }));
    EXPECT_FALSE(trap.step(102, [&] { throw tabvance::Error("first failure"); }));
    EXPECT_TRUE(trap.step(104, [&] { ran.push_back(104); }));
    EXPECT_FALSE(trap.step(106, [&] { throw std::runtime_error(""); }));
    EXPECT_FALSE(trap.step(108, [&] { throw 42; }));

    EXPECT_EQ(ran, (std::vector<int>{100, 104}));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].location, location);
    EXPECT_EQ(reports[0].description, QStringLiteral("first failure"));
    EXPECT_EQ(reports[0].step, 102);
    EXPECT_EQ(reports[1].description, QString());  // an empty description is still reported
    EXPECT_EQ(reports[1].step, 106);
    EXPECT_EQ(reports[2].step, 108);
    EXPECT_FALSE(reports[2].description.isEmpty());
}

TEST(StepTrap, ACalledRoutineReportsWithTheCallersStep) {
    std::vector<int> steps;
    tabvance::StepTrap trap(QStringLiteral("in X "), [&](const QString&, const QString&, int s) { steps.push_back(s); });
    auto helper = [] { throw tabvance::Error("deep"); };
    trap.step(130, [&] { helper(); });
    EXPECT_EQ(steps, std::vector<int>{130});
    EXPECT_EQ(trap.currentStep(), 130);
}

} // namespace
