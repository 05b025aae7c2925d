/*
 * Ties a page's widget to its page model and engine page. The constructor takes over the given
 * model or makes its own, then loads the engine page, and the destructor undoes this in reverse.
 * The controller is connected only when the first paint or input event arrives. Sizes come from
 * the engine page, or from the fallback size without one.
 */
#include "document/pagewidget.h"

#include <QEvent>

#include "document/qpdfdocument.h"
#include "engine/page/cpdf_page.h"

// A model that refuses TakeForView, or a missing one, leads to an owned model. Members are
// initialised in declaration order, so ownModel_ must be declared before pageModel_, and that
// before enginePage_.
PageWidget::PageWidget(PageWidgetContext& context)
    : QWidget(context.controller),
      security_(context.security),
      defaultLayer_(context.defaultLayer),
      controller_(context.controller),
      ownModel_(context.model && context.model->TakeForView()
                    ? nullptr
                    : std::make_unique<PageModel>(context.document,
                                                  context.model ? context.model->Dict() : context.pageDict)),
      pageModel_(ownModel_ ? ownModel_.get() : context.model),
      enginePage_(pageModel_->HeldEnginePage()),
      formHandle_(context.formHandle),
      document_(context.document),
      pageId_(context.pageId),
      fallbackSize_(context.fallbackSize) {
    pageModel_->LoadEnginePage();
    connect(pageModel_, &PageModel::changed, this,
            [this](PageModel::Changes what) { FollowPageModel(what); });
}

// The engine page and what points into it go with the widget, as they came with it.
PageWidget::~PageWidget() {
    pageModel_->DropEnginePage();
    // Only a model taken over in the constructor is given back; an owned one is destroyed with the
    // widget.
    if (!ownModel_)
        pageModel_->ReleaseFromView();
}

// Reacts to rotation alone: the geometry is recalculated and the cached rendering dropped before a
// repaint is requested.
void PageWidget::FollowPageModel(PageModel::Changes what) {
    if (!enginePage_ || !(what & PageModel::RotationChanged))
        return;
    enginePage_->RecalcGeometry();
    enginePage_->ClearRenderCache();
    update();
}

void PageWidget::EnsureConnected() {
    if (connected_ || !controller_)
        return;
    // Set before the call, so an event arriving during ConnectPage does not connect a second time.
    connected_ = true;
    controller_->ConnectPage(this);
}

bool PageWidget::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
        // Connecting comes before the event is handled, so the controller is already attached when
        // handlers run.
        EnsureConnected();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

double PageWidget::GetPageWidth() const {
    return enginePage_ ? enginePage_->GetPageWidth() : fallbackSize_.width();
}

double PageWidget::GetPageHeight() const {
    return enginePage_ ? enginePage_->GetPageHeight() : fallbackSize_.height();
}

double PageWidget::GetDestPageHeight() const {
    return GetPageHeight();
}

int PageWidget::GetRotation() {
    return enginePage_ ? enginePage_->GetPageRotation() : 0;
}

namespace {
// A function-local static exists from its first use, so a factory can be set during static
// initialisation. It is empty until then.
PageWidgetFactory& DefaultFactoryStorage() {
    static PageWidgetFactory factory;
    return factory;
}
}  // namespace

void SetDefaultPageWidgetFactory(PageWidgetFactory factory) {
    DefaultFactoryStorage() = std::move(factory);
}

const PageWidgetFactory& DefaultPageWidgetFactory() {
    return DefaultFactoryStorage();
}
