/*
 * Tests StepTrap, which runs each numbered step, hands any exception to its callback as a Failure
 * carrying the location text and the step number, returns false for that step and lets the later
 * steps run.
 */
#include "common/error.h"
#include "common/steptrap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StepTrap, ReportsTheFailingStepAndCarriesOn) {
    std::vector<tabvance::Failure> reports;
    const QString location = tabvance::locationText(QStringLiteral("Tabvance"), QStringLiteral("Form1"),
                                                    QStringLiteral("PushButton4_Click"));
    EXPECT_EQ(location, QStringLiteral("in Tabvance2021/08/31.Form1.PushButton4_Click "));
    tabvance::StepTrap trap(location, [&](const tabvance::Failure& f) { reports.push_back(f); });

    std::vector<int> ran;
    EXPECT_TRUE(trap.step(100, [&] { ran.push_back(100); }));
    EXPECT_FALSE(trap.step(102, [&] { throw tabvance::Error("first failure"); }));
    EXPECT_TRUE(trap.step(104, [&] { ran.push_back(104); }));
    // A standard exception with an empty message and a thrown int are both caught, and the int
    // still gets a non-empty description.
    EXPECT_FALSE(trap.step(106, [&] { throw std::runtime_error(""); }));
    EXPECT_FALSE(trap.step(108, [&] { throw 42; }));

    // Only the steps that did not throw ran their bodies, and each failure is reported once, in
    // the order the steps ran.
    EXPECT_EQ(ran, (std::vector<int>{100, 104}));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].location, location);
    EXPECT_EQ(reports[0].description, QStringLiteral("first failure"));
    EXPECT_EQ(reports[0].step, 102);
    // The trap knows no documents: its failures are outside any, until a caller places them.
    EXPECT_TRUE(reports[0].document.isEmpty());
    EXPECT_EQ(reports[0].kind, tabvance::FailureKind::Program);
    EXPECT_EQ(reports[1].description, QString()); // an empty description is still reported
    EXPECT_EQ(reports[1].step, 106);
    EXPECT_EQ(reports[2].step, 108);
    EXPECT_FALSE(reports[2].description.isEmpty());
}

// An exception thrown inside a helper called from a step is reported with the enclosing step's
// number, and currentStep keeps that number after the failure.
TEST(StepTrap, ACalledRoutineReportsWithTheCallersStep) {
    std::vector<int> steps;
    tabvance::StepTrap trap(QStringLiteral("in X "),
                            [&](const tabvance::Failure& f) { steps.push_back(f.step); });
    auto helper = [] { throw tabvance::Error("deep"); };
    trap.step(130, [&] { helper(); });
    EXPECT_EQ(steps, std::vector<int>{130});
    EXPECT_EQ(trap.currentStep(), 130);
}

} // namespace
