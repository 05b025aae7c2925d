// The page commands the controller forwards to a page without acting on them itself. Each command
// is an id that carries the types of its arguments and answer; the page view fills the table with
// the handler of every id when it installs its page widget factory, and the controller runs a
// command on a page through RunPageCommand. A new command is an id here and one entry in the page
// view's table. A page the table has no handler for answers the empty result.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QVector>

#include <any>
#include <functional>
#include <unordered_map>
#include <utility>

#include "document/pagewidget.h"
#include "model/objectarrangement.h"
#include "model/pagedecorations.h"

template <typename Signature>
struct PageCommand;

template <typename R, typename... Args>
struct PageCommand<R(Args...)> {
    using Handler = std::function<R(PageWidget&, Args...)>;
    const char* name;
};

class PageCommandTable {
public:
    template <typename R, typename... Args>
    void Set(const PageCommand<R(Args...)>& command, typename PageCommand<R(Args...)>::Handler handler) {
        handlers_[&command] = std::any(std::move(handler));
    }

    template <typename R, typename... Args>
    bool Has(const PageCommand<R(Args...)>& command) const {
        return handlers_.count(&command) != 0;
    }

    template <typename R, typename... Args, typename... Given>
    R Run(const PageCommand<R(Args...)>& command, PageWidget* page, Given&&... args) const {
        using Handler = typename PageCommand<R(Args...)>::Handler;
        const auto it = handlers_.find(&command);
        const Handler* handler = it == handlers_.end() ? nullptr : std::any_cast<Handler>(&it->second);
        if (!page || !handler || !*handler)
            return R();
        return (*handler)(*page, std::forward<Given>(args)...);
    }

private:
    std::unordered_map<const void*, std::any> handlers_;
};

// The program's table, filled by the page view.
PageCommandTable& PageCommands();

template <typename R, typename... Args, typename... Given>
R RunPageCommand(PageWidget* page, const PageCommand<R(Args...)>& command, Given&&... args) {
    return PageCommands().Run(command, page, std::forward<Given>(args)...);
}

namespace PageCmd {
}  // namespace PageCmd
