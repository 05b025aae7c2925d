// Enabling of the main window's actions from the current document's state, the window title,
// the status bar and the zoom arithmetic.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <cmath>

#include "app/settings/globalsettings.h"
#include "app/util/pagesizes.h"
#include "app/util/uitext.h"
#include "document/editmode.h"
#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/preferenceshost.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapetext.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

double MainWindow::ZoomInPercent(double z, double f) {
    if (z < 0.11)
        return 100 * z + f;
    if (z < 0.5)
        return 100 * z + 10 * f;
    if (z < 20)
        return 100 * z + 25 * f;
    // From z = 20 upwards there is no further step; -1 is a marker and not a percentage, so a
    // caller has to test for it.
    return -1;
}

// Mirror of ZoomInPercent, but the bounds are exclusive: with f = 1, z = 1 falls in the 10 step
// and gives 90, while z = 1.5 gives 125. At 0.1 and below the result is -1.
double MainWindow::ZoomOutPercent(double z, double f) {
    if (z > 1)
        return 100 * z - 25 * f;
    if (z > 0.26)
        return 100 * z - 10 * f;
    if (z > 0.1)
        return 100 * z - f;
    return -1;
}

// Adding 0.5 before floor rounds to the nearest whole percent, so z = 0.996 with f = 1 shows as
// 100.
int MainWindow::ShownZoom(double z, double f) {
    return int(std::floor(100 * z / f + 0.5));
}

void MainWindow::m_doc_Tab_currentChanged(int index) {
    // Covers the work up to changePage, which lowers the flag itself when it runs through; the
    // reset at the end matters when changePage returns early on a hold.
    m_updating = true;
    WatchDocumentClipboard(CurrentDocument());
    if (index < 0 || m_docTab->count() == 0)
        ui->actionObject_Inspector->setChecked(false);
    BringBackBarsHiddenByDocument(false);
    changePage();
    m_updating = false;
}

void MainWindow::changePage() {
    // While a hold is counted nothing is refreshed, not even the title; the request is only
    // remembered in m_pageStatePending, so several calls during one hold collapse into one flag.
    if (m_pageStateHold > 0) {
        m_pageStatePending = true;
        return;
    }
    SetWindowTitle(m_docTab->GetCurrentTabText());
    UpdatePageStatusInfo();
    // setChecked emits toggled when the state changes, so the flag has to be up before the first
    // check mark is set. It is cleared at the end rather than restored, so a caller that raised it
    // finds it down afterwards.
    m_updating = true;
    QPDFDocument* doc = CurrentDocument();
    const int pageCount = doc ? doc->PageCount() : 0;
    // A count of at least 1 also proves that doc is not null. Without pages these check marks stay
    // as they were.
    if (pageCount >= 1) {
        ui->actionFit_Page->setChecked(doc->IsFitPage());
        ui->actionFit_Width->setChecked(doc->IsFitWidth());
        ui->actionContinuous->setChecked(!doc->IsSinglePage());
        ui->actionHighlight_Fields->setChecked(m_docTab->CurrentPage()->IsHighlightFields());
    }
    // Facing pages need two pages; a single page or no document clears both marks.
    if (pageCount >= 2) {
        bool cover = false;
        // cover is passed to this call and read on the next line, so the order of the two lines
        // matters.
        ui->actionFacing_Pages->setChecked(doc->GetFacingPages(cover));
        ui->actionShow_Cover_Page_During_Facing->setChecked(cover);
    } else {
        ui->actionFacing_Pages->setChecked(false);
        ui->actionShow_Cover_Page_During_Facing->setChecked(false);
    }
    // Compares the rounded percentage, not the raw zoom: a zoom of 1.25 on a screen scale of 1.25
    // counts as actual size.
    if (doc)
        ui->actionActual_Size->setChecked(ShownZoom(doc->GetZoom(), m_screenScale) == 100);
    ApplyEnablingRules();
    CheckToolActions();
    ShowToolbarState();
    m_updating = false;
}

DocSecurityInfo MainWindow::EffectiveSecurity() const {
    QPDFDocument* doc = CurrentDocument();
    DocSecurityInfo security = doc ? doc->GetSecurity() : DocSecurityInfo();
    // A read-only window overrides whatever the document grants. Permissions become 0 because
    // CaptureEnablingState reads -1 as unrestricted; with fullAccess cleared too, the document
    // then counts as restricted.
    if (m_readOnly) {
        security.fullAccess = security.modify = security.assemble = false;
        security.permissions = 0;
    }
    return security;
}

// Takes one snapshot for all rules, so that they judge the same moment. Fields whose branch is not
// entered keep the defaults of EnablingState.
EnablingState MainWindow::CaptureEnablingState() const {
    EnablingState state;
    QPDFDocument* doc = CurrentDocument();
    state.document = doc && m_docTab->currentIndex() >= 0 && m_docTab->count() > 0;
    state.pages = doc ? doc->PageCount() : 0;
    state.current = doc ? doc->CurrentPage() : -1;
    state.readOnly = m_readOnly;
    state.javascript = m_enableJavascript;
    // Without a document the mode comes from the tab widget, so viewing is still set.
    const int mode = doc ? doc->GetEditMode() : m_docTab->GetEditMode();
    state.viewing = mode == EditHand || mode == EditSelectText;
    if (doc) {
        if (state.viewing) {
            doc->GetEditActionState(state.textRemove, state.textCopy, state.textPaste);
            // Removable text takes precedence: a picked comment is reported only when textRemove
            // is false.
            state.pickedComment = !state.textRemove && doc->HasPickedComment();
        } else {
            state.selectedCount = doc->CountSelectedObjects(state.selected, state.deletable);
            doc->GetZOrderState(state.toBack, state.toFront);
        }
        state.canUndo = doc->CanUndo();
        state.canRedo = doc->CanRedo();
        state.nextView = doc->HasNextView();
        state.previousView = doc->HasPreviousView();
    }
    // state.document implies a non-null doc, which the dereferences below rely on.
    if (state.document) {
        state.security = EffectiveSecurity();
        state.restricted = !(state.security.fullAccess || state.security.permissions == -1);
        state.xfa = doc->IsDynamicXFA();
        if (CPDF_Document* engine = doc->GetCPDFDocument()) {
            CPDF_Dictionary* root = engine->GetRoot();
            CPDF_Dictionary* acroForm = root ? root->GetDictBy("AcroForm") : nullptr;
            CPDF_Array* fields = acroForm ? acroForm->GetArrayBy("Fields") : nullptr;
            // An AcroForm with a missing or empty Fields array counts as having no form fields.
            state.formFields = fields && fields->GetCount() > 0;
        }
    }
    return state;
}

void MainWindow::ApplyEnablingRules() {
    // The state must be stored first: the rules receive only the window, so otherwise they would
    // be evaluated against the previous snapshot.
    EnablingRules::SetState(this, CaptureEnablingState());
    ActionRegistry::ApplyRules(this);
    // The submenus' entries in their menus follow rules of their own.
    const QList<QPair<QMenu*, ActionRow::EnablingRule>> menus = {
        {ui->menuNavigation_Panels, &EnablingRules::Document},
        {m_stampMenu, &EnablingRules::Document},
        {m_commentViewMenu, &EnablingRules::Document},
        {ui->menuWatermark, &EnablingRules::Modify},
        {ui->menuBackground, &EnablingRules::Modify},
        {ui->menuHeader_And_Footer, &EnablingRules::HeaderFooterMenu},
        {ui->menuCommentLabel, &EnablingRules::Annotate},
        {ui->menuMeasurements, &EnablingRules::Annotate},
        {ui->menuDrawingComments, &EnablingRules::Annotate},
        {ui->menuExport_to, &EnablingRules::ExportMenu},
        {ui->menuAlign_Objects, &EnablingRules::Align},
    };
    // A menu pointer may be null, and such an entry is skipped. What gets enabled is the menu's
    // own entry, not the actions inside it.
    for (const auto& [menu, rule] : menus)
        if (menu)
            menu->menuAction()->setEnabled(rule(this));
}

void MainWindow::changeShapes() {
    ui->statusBar->clearMessage();
    QPDFDocument* doc = CurrentDocument();
    int index = -1;
    // Without a current tab no shape is looked up, and the status bar falls back to the page text.
    PDFShape* shape = doc && m_docTab->currentIndex() >= 0 ? doc->GetActiveShape(index) : nullptr;
    if (!shape) {
        UpdatePageStatusInfo();
    } else {
        // With a path active and three objects selected this reads "Path | Selected Objects: 3".
        m_statusLabel->setText(
            ShapeStatusText(shape, GlobalSettings::GetObjectInspectorUnits(GlobalSettings::Instance())) +
            SelectionCountText(doc));
    }
    // The selection count and the order and edit flags feed the rules, so a changed selection
    // needs a new snapshot even though the page is the same.
    ApplyEnablingRules();
}

// " | Selected Objects: n" when more than one object is selected, else nothing.
QString MainWindow::SelectionCountText(QPDFDocument* doc) {
    // Both flags exist only to satisfy the call; just the count is used here.
    bool selected = false, deletable = false;
    const int count = doc->CountSelectedObjects(selected, deletable);
    if (count < 2)
        return QString();
    return QStringLiteral(" | ") + tr("Selected") + QLatin1Char(' ') + UiText::Objects() +
           QStringLiteral(": ") + QString::number(count);
}

QString MainWindow::ShapeStatusText(PDFShape* shape, const QString& units) {
    // The kind decides the static_cast, which checks nothing at run time, so a kind must always
    // match the shape's real class.
    switch (shape->GetKind()) {
        case ShapeKindText: {
            auto* text = static_cast<PdfShapeText*>(shape);
            return tr("Text") + QStringLiteral(" | ") + tr("Characters") + QStringLiteral(": ") +
                   QString::number(text->CountChars()) + QStringLiteral(" | ") + tr("Font type") +
                   QStringLiteral(": ") + text->GetFontTypeName() + QStringLiteral(" | ") +
                   (text->IsFontEmbeddedOrType3() ? tr("Font Embedded") : tr("Font Not Embedded"));
        }
        case ShapeKindImage: {
            auto* image = static_cast<PdfShapeImage*>(shape);
            const QSize pixels = image->GetPixelSize();
            // The pixel counts read as points; inches and millimetres divide them as such.
            auto length = [&units](int value) {
                if (units == QLatin1String("Inches"))
                    return QString::number(value / 72.0, 'f', 2) + QStringLiteral(" in");
                // The divisor is 72 / 25.4, points per millimetre: 100 becomes "35.28 mm", while
                // 144 in inches becomes "2.00 in". Any other unit name falls through to the plain
                // number in pt.
                if (units == QLatin1String("Millimeters"))
                    return QString::number(value / 2.83464567, 'f', 2) + QStringLiteral(" mm");
                return QString::number(value) + QStringLiteral(" pt");
            };
            return tr("Image") + QStringLiteral(" | ") + tr("Width") + QStringLiteral(": ") +
                   length(pixels.width()) + QLatin1Char(' ') + tr("Height") + QStringLiteral(": ") +
                   length(pixels.height()) + QLatin1Char(' ') + tr("Filter") + QStringLiteral(": ") +
                   image->GetImageFilter();
        }
        case ShapeKindPath:
            return tr("Path");
        case ShapeKindShading:
            return tr("Shading");
        case ShapeKindAnnotation:
            return static_cast<AnnotShape*>(shape)->GetSubtypeName();
        // An unlisted kind gives an empty text, so changeShapes then shows at most the selection
        // count.
        default:
            return QString();
    }
}

QString MainWindow::PageSizeStatusText(double width, double height, const QString& units) {
    const QString name = StandardPageSizeName(QSizeF(width, height), Points);
    // A recognised standard size is shown by name alone, and the chosen units play no part.
    if (!name.isEmpty())
        return QLatin1Char(' ') + tr("Format") + QStringLiteral(": ") + name;
    QString suffix;
    const MeasureUnit unit = UnitFromName(units);
    const double w = ConvertUnits(width, Points, unit, suffix);
    const double h = ConvertUnits(height, Points, unit, suffix);
    // Six significant digits without trailing zeros: 8.5 stays "8.5" and 595.2756 becomes
    // "595.276". Both conversions use the same unit, so one suffix serves both.
    return QStringLiteral(" | ") + tr("Width") + QStringLiteral(": ") + QString::number(w, 'g', 6) + suffix +
           QLatin1Char(' ') + tr("Height") + QStringLiteral(": ") + QString::number(h, 'g', 6) + suffix;
}

void MainWindow::UpdatePageStatusInfo() {
    ui->statusBar->clearMessage();
    QPDFDocument* doc = CurrentDocument();
    if (m_docTab->currentIndex() < 0 || !doc || doc->PageCount() < 1) {
        m_statusLabel->clear();
        m_pageLabel->clear();
        return;
    }
    // Clamps the page into the document: with 5 pages, -1 becomes 0 and 7 becomes 4. The early
    // return above guarantees a count of at least 1, without which the upper bound would lie below
    // the lower.
    const int page = qBound(0, doc->CurrentPage(), doc->PageCount() - 1);
    const int mode = doc->GetEditMode();
    QString text = tr("Page") + QLatin1Char(' ') + QString::number(page + 1) + QLatin1Char('/') +
                   QString::number(doc->PageCount());
    if (mode != EditSelectText)
        text += PageSizeStatusText(doc->PageWidth(page), doc->PageHeight(page),
                                   GlobalSettings::GetUnits(GlobalSettings::Instance()));
    // The two viewing modes clear the page label; the other modes leave it and append the object
    // counts instead.
    if (mode == EditHand || mode == EditSelectText) {
        m_pageLabel->clear();
    } else {
        text += QLatin1Char(' ') + UiText::Objects() + QStringLiteral(": ") +
                QString::number(doc->CountEditableShapes()) + SelectionCountText(doc);
    }
    m_statusLabel->setText(text);
}

void MainWindow::on_actionFull_Screen_triggered() {
    // Painting is held back until all bars and the window state have changed, so the steps in
    // between are not drawn. Every path must reach the matching call at the end.
    setUpdatesEnabled(false);
    if (ui->actionFull_Screen->isChecked()) {
        ui->actionStatusbar->setChecked(false);
        ui->actionShowMenu->setChecked(false);
        ui->menuBar->hide();
        // Hidden once: a second entry (a document that asks for full screen) or a document that
        // hid them already keeps the toolbars that come back at the end.
        if (!m_toolbarsHiddenForFullScreen) {
            m_toolbarsHiddenForFullScreen = true;
            // The flag above is set even when nothing is hidden here, which marks full screen as
            // entered.
            if (m_preferencesHost && !m_toolbarsHiddenNow)
                m_preferencesHost->SetToolbarsHidden(true);
        }
        showFullScreen();
    } else {
        ui->actionStatusbar->setChecked(true);
        ui->actionShowMenu->setChecked(true);
        ui->menuBar->show();
        // The toolbars return at this point only if full screen was entered and
        // m_toolbarsHiddenNow is not set; otherwise that is left to BringBackBarsHiddenByDocument
        // below.
        if (m_toolbarsHiddenForFullScreen && m_preferencesHost && !m_toolbarsHiddenNow)
            m_preferencesHost->SetToolbarsHidden(false);
        m_toolbarsHiddenForFullScreen = false;
        // What a document hid comes back with the rest.
        BringBackBarsHiddenByDocument(true);
        // Leaving full screen always ends maximized, whatever size the window had before.
        showMaximized();
    }
    setUpdatesEnabled(true);
}
