#include "document/pagewidget.h"

#include "document/qpdfdocument.h"
#include "engine/page/cpdf_page.h"

PageWidget::PageWidget(PageWidgetContext& context)
    : QWidget(context.controller),
      security_(context.security),
      defaultLayer_(context.defaultLayer),
      controller_(context.controller),
      enginePage_(std::move(context.enginePage)),
      formHandle_(context.formHandle),
      document_(context.document),
      pageId_(context.pageId),
      fallbackSize_(context.fallbackSize) {}

PageWidget::~PageWidget() = default;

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
