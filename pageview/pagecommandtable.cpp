// The page view's handlers of the controller's page commands: each entry runs the page widget's
// member of the same name on a page the page view made.
#include "pageview/pagecommandtable.h"

#include "document/pagecommands.h"
#include "pageview/docpage.h"

namespace {

template <typename R, typename... Args, typename Call>
void Enter(PageCommandTable& table, const PageCommand<R(Args...)>& command, Call call) {
    table.Set(command, [call](PageWidget& widget, Args... args) -> R {
        auto* page = qobject_cast<DocPage*>(&widget);
        if (!page)
            return R();
        return call(*page, std::forward<Args>(args)...);
    });
}

#define PAGE_COMMAND(Name)                                                 \
    Enter(table, PageCmd::Name, [](DocPage& page, auto&&... args) {        \
        return page.Name(std::forward<decltype(args)>(args)...);           \
    })

void Fill(PageCommandTable& table) {
}

#undef PAGE_COMMAND

}  // namespace

void FillPageCommandTable() {
    static const bool filled = (Fill(PageCommands()), true);
    (void)filled;
}
