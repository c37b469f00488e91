#include <gtest/gtest.h>

#include "app/dialogs.h"

namespace {

TEST(Dialogs, FilterPairsBecomeQtNameFilters) {
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"*.tlm|*.tlm", {"*.tlm (*.tlm)"}},
        {"*.bin; *.bie;*.bix|*.bin; *.bie;*.bix", {"*.bin; *.bie;*.bix (*.bin *.bie *.bix)"}},
        {"*.pls; *.txt|*.pls; *.txt|Все файлы|*.*", {"*.pls; *.txt (*.pls *.txt)", "Все файлы (*.*)"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(NameFiltersOf(QString::fromUtf8(c.filter)), c.expected) << c.filter;
}

}  // namespace
