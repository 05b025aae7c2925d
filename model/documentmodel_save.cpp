// Saving: preparing the edited pages, the save itself with its choice between a plain, an
// incremental, an XFA and an encrypting write, exporting pages into a new file, the optimised
// save's clean-up and the security setter.
#include <QSet>
#include <QMetaObject>
#include <QThread>

#include <set>

#include "app/settings/globalsettings.h"
#include "app/util/textformatting.h"
#include "model/copypagesmonitor.h"
#include "model/documentmodel.h"

#include "app/settings/globalsettings.h"
#include "engine/api/fpdf_ppo.h"
#include "engine/api/fpdf_save.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine_ext/fontmatching/fontmatching.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/security/encryptionwriters.h"
#include "engine_ext/security/pdffilewriter.h"
#include "engine_ext/writer/pagecontentwriter.h"

namespace {

constexpr int kProgressFromPages = 16;

std::function<bool()>& CanceledQuery() {
    static std::function<bool()> query;
    return query;
}

bool HasNoSecurity(const DocSecurityInfo& s) {
    return s.recipientSerials.isEmpty() && s.recipientNames.isEmpty() && s.ownerPassword.isEmpty() &&
           s.userPassword.isEmpty() && s.fullAccess;
}

// A field dictionary takes over what it inherited from its parent (type, value, default value,
// flags, options and appearance characteristics), leaves the parent's Kids and loses Parent.
void DetachFieldFromParent(CPDF_Dictionary* field) {
    CPDF_Dictionary* parent = field->GetDictBy("Parent");
    if (!parent) {
        field->RemoveAt("Parent");
        return;
    }
    for (const char* key : {"FT", "V", "DV", "Ff"}) {
        if (field->KeyExist(key))
            continue;
        if (CPDF_Object* inherited = FPDF_GetFieldAttr(field, key))
            field->SetAt(key, inherited->Clone());
    }
    for (const char* key : {"Opt", "MK"}) {
        if (!field->KeyExist(key))
            if (CPDF_Object* own = parent->GetElementValue(key))
                field->SetAt(key, own->Clone());
    }
    if (CPDF_Array* kids = parent->GetArrayBy("Kids")) {
        for (int i = kids->GetCount() - 1; i >= 0; --i) {
            CPDF_Object* kid = kids->GetElementValue(i);
            if (kid == field || (field->GetObjNum() && kid && kid->GetObjNum() == field->GetObjNum()))
                kids->RemoveAt(i);
        }
    }
    field->RemoveAt("Parent");
}

CPDF_Dictionary* AsDict(CPDF_Object* obj) {
    return obj ? obj->AsDictionary() : nullptr;
}

// The fields whose full name is exactly `name`, in the form's order.
std::vector<CPDF_FormField*> FieldsNamed(CPDF_InterForm* form, const QString& name) {
    std::vector<CPDF_FormField*> out;
    const CFX_WideString wide = CFX_WideString::FromQString(name);
    for (int i = 0, n = form->CountFields(wide); i < n; ++i)
        if (CPDF_FormField* f = form->GetField(i, wide))
            if (f->GetFullName().ToQString() == name)
                out.push_back(f);
    return out;
}

}  // namespace

bool CopyPagesMonitor::IsCanceled() {
    const auto& query = CanceledQuery();
    return query && query();
}

void CopyPagesMonitor::SetCanceledQuery(std::function<bool()> query) {
    CanceledQuery() = std::move(query);
}

// ---- preparation -----------------------------------------------------------------------------

void DocumentModel::PreparePages(const ProgressCallback& progress, const QList<int>* pages,
                                 FontSubsetCollection& subsets) {
    const int n = pages_ ? pages_->PageCount() : 0;
    const bool bar = n >= kProgressFromPages;
    if (bar && progress.start)
        progress.start(n);
    // Each page's old content goes unless something else refers to it: who refers to what is
    // read once for all the pages.
    PageContentReferenceScope references(document_);
    for (int i = 0; i < n; ++i) {
        if (bar && progress.step)
            progress.step(i + 1);
        if (pages && (!pages->contains(i) || CopyPagesMonitor::IsCanceled()))
            continue;
        // The page list may shrink while progress events are processed.
        if (i < pages_->PageCount())
            pages_->PreparePageForSave(i, subsets, autosaving_);
    }
    if (bar && progress.finish)
        progress.finish();
}

void DocumentModel::PrepareToSave(const ProgressCallback& progress, const QList<int>* pages) {
    FontSubsetCollection subsets;
    PreparePages(progress, pages, subsets);
    if (CopyPagesMonitor::IsCanceled()) {
        qDeleteAll(subsets);
        return;
    }
    if (document_) {
        PageContentWriter writer(document_);
        writer.MarkCatalog();
        EmbedFontSubsets(subsets);
        NormalizeFormFields();
    } else {
        qDeleteAll(subsets);
    }
}

void DocumentModel::CommitPageEdits(const ProgressCallback& progress) {
    FontSubsetCollection subsets;
    for (int i = 0; pages_ && i < pages_->PageCount(); ++i) {
        pages_->PreparePageForSave(i, subsets, false);
        if (progress.step)
            progress.step(i + 1);
    }
    EmbedFontSubsets(subsets);
    NormalizeFormFields();
}

void DocumentModel::EmbedFontSubsets(FontSubsetCollection& subsets) {
    for (QFontSubset* subset : subsets) {
        if (document_)
            EmbedTrueTypeFontAsCid(subset, document_);
        delete subset;
    }
    subsets.clear();
}

// ---- form fields of one name ----------------------------------------------------------------

void DocumentModel::NormalizeFormFields() {
    if (formRemoved_ || !formHandle_)
        return;
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(formHandle_);
    CPDFSDK_Document* sdk = env->GetSDKDocument();
    CPDFSDK_InterForm* sdkForm = sdk ? sdk->GetInterForm() : nullptr;
    CPDF_InterForm* form = sdkForm ? sdkForm->GetInterForm() : nullptr;
    if (!form)
        return;
    form->Reload();
    if (!form->GetFormDict())
        return;
    QStringList names;
    QHash<QString, int> counts;
    for (int i = 0, n = form->CountFields(); i < n; ++i) {
        CPDF_FormField* field = form->GetField(i);
        if (!field || !field->GetFieldDict() || !field->GetFieldDict()->GetObjNum())
            continue;
        const QString name = field->GetFullName().ToQString();
        if (!counts.contains(name))
            names << name;
        ++counts[name];
    }
    for (const QString& name : names) {
        if (counts.value(name) < 2)
            continue;
        bool group = false;
        unsigned int parentObjNum = 0;
        bool parentSeen = false;
        for (CPDF_FormField* field : FieldsNamed(form, name)) {
            const CPDF_FormField::Type type = field->GetType();
            if (type != CPDF_FormField::RadioButton && type != CPDF_FormField::CheckBox &&
                type != CPDF_FormField::Text && type != CPDF_FormField::RichText &&
                type != CPDF_FormField::ListBox && type != CPDF_FormField::ComboBox)
                break;
            CPDF_Dictionary* dict = field->GetFieldDict();
            if (!dict)
                continue;
            CPDF_Dictionary* parent = dict->GetDictBy("Parent");
            if (!parent) {
                group = true;
            } else if (!parentSeen) {
                parentSeen = true;
                parentObjNum = parent->GetObjNum();
            }
        }
        if (group)
            GroupSameNameFields(form, name, parentObjNum);
    }
}

void DocumentModel::GroupSameNameFields(CPDF_InterForm* form, const QString& name, unsigned int parentObjNum) {
    CPDF_Dictionary* parent = nullptr;
    if (parentObjNum)
        parent = AsDict(document_->GetIndirectObject(parentObjNum));
    if (parent) {
        parent->RemoveAt("Kids");
    } else {
        parent = new CPDF_Dictionary;
        parent->SetAtString("T", CFX_WideString::FromQString(name));
        document_->AddIndirectObject(parent);
    }
    auto* kids = new CPDF_Array;
    parent->SetAt("Kids", kids);
    CPDF_Array* fields = form->GetFormDict()->GetArrayBy("Fields");

    std::vector<CPDF_Dictionary*> dicts;
    for (CPDF_FormField* field : FieldsNamed(form, name))
        if (CPDF_Dictionary* d = field->GetFieldDict())
            dicts.push_back(d);
    for (CPDF_Dictionary* d : dicts) {
        DetachFieldFromParent(d);
        if (d->KeyExist("FT"))
            parent->SetAtName("FT", d->GetNameBy("FT"));
    }
    for (CPDF_Dictionary* d : dicts) {
        kids->AddReference(document_, d->GetObjNum());
        if (d->KeyExist("FT"))
            parent->SetAtName("FT", d->GetNameBy("FT"));
        if (d->KeyExist("Ff"))
            parent->SetAtInteger("Ff", d->GetIntegerBy("Ff"));
        d->RemoveAt("Ff");
        d->RemoveAt("T");
        d->RemoveAt("FT");
        d->SetAtReference("Parent", document_, parent->GetObjNum());
        if (d->KeyExist("Opt") && !parent->KeyExist("Opt")) {
            parent->SetAt("Opt", d->GetElementValue("Opt")->Clone());
            d->RemoveAt("Opt");
        }
        if (fields) {
            for (int i = 0; i < fields->GetCount(); ++i) {
                CPDF_Dictionary* f = AsDict(fields->GetElementValue(i));
                if (f && f->GetObjNum() == d->GetObjNum()) {
                    fields->RemoveAt(i);
                    break;
                }
            }
        }
    }
    if (fields) {
        bool present = false;
        for (int i = 0; i < fields->GetCount() && !present; ++i) {
            CPDF_Dictionary* f = AsDict(fields->GetElementValue(i));
            present = f && f->GetObjNum() == parent->GetObjNum();
        }
        if (!present)
            fields->AddReference(document_, parent->GetObjNum());
    }
    form->Reload();
}

// ---- the save ----------------------------------------------------------------------------------

bool DocumentModel::Save(const QString& path, const ProgressCallback& progress, bool incremental,
                         DocumentQuestions* questions) {
    PrepareToSave(progress, nullptr);
    if (pdfaMetadata_)
        AddMetadata();
    // A form dictionary is never written without its field list: readers reject one that lacks it.
    if (CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr) {
        CPDF_Dictionary* form = root->GetDictBy("AcroForm");
        if (form && !form->GetArrayBy("Fields")) {
            form->SetAt("Fields", std::make_unique<CPDF_Array>());
            form->SetChangeMark();
        }
    }
    if (pageStructureChanged_ && document_) {
        pageStructureChanged_ = false;
        RebuildFlatPageTree(document_);
    }
    DocumentPermissions::ToFlags(security_);
    // Removed page content must not survive in the loaded bytes at the front of the file; a
    // document that was never loaded from a file has no bytes to append to, and one whose
    // cross-reference data had to be rebuilt has none that an update could extend.
    if (fullSavesOnly_ || !document_ || !document_->GetParser() || document_->GetParser()->IsXRefRebuilt())
        incremental = false;
    const int version = incremental ? 0 : (savePdfVersion_ > 0 ? savePdfVersion_ : 0);
    // A version chosen below 1.5 has no object streams.
    const int objectStreams = version > 0 && version < 15 ? 0 : FPDF_OBJECT_STREAMS;
    const int flags = incremental ? FPDF_INCREMENTAL
                                  : objectStreams | (packStreams_ ? FPDF_PACK_STREAMS : 0) |
                                        (pdfaMetadata_ ? FPDF_BINARY_COMMENT : 0);
    const bool removeSecurity = !incremental;

    lastSaveError_.clear();
    PDFFileWriter writer;
    if (!writer.Open(path, fileOwner_)) {
        pendingSaveGuard_.reset();
        return false;
    }
    // The write guard: the file must keep what the document holds now, and open with the
    // password it will be opened with. A file encrypted for certificates opens only with a
    // recipient's private key, which the save does not hold: it is not reopened.
    const bool forRecipients = docType_ != 1 && !HasNoSecurity(security_) && security_.changed &&
                               !(security_.recipientSerials.isEmpty() && security_.recipientNames.isEmpty());
    if (document_ && !forRecipients) {
        std::shared_ptr<CPDF_OutputCheck> guard =
            pendingSaveGuard_ ? pendingSaveGuard_
                              : std::make_shared<CPDF_OutputCheck>(document_, CPDF_OutputCheck::kSameContent);
        // New password security is written as chosen; every other branch keeps or drops the
        // security the file was loaded with, which opens with the password it was loaded with.
        CFX_ByteString password = document_->GetParser() ? document_->GetParser()->GetPassword() : CFX_ByteString();
        if (docType_ != 1 && !HasNoSecurity(security_) && security_.changed) {
            password = StandardPasswordBytes(security_.userPassword, security_.keyLength, security_.aes);
            guard->ExpectEncrypted(true);
        }
        writer.SetGuard(guard, password);
    }
    pendingSaveGuard_.reset();
    bool ok = false;
    if (docType_ == 1) {
        ok = SaveDocumentAs(document_, &writer, 0, 17, false);
    } else if (HasNoSecurity(security_)) {
        ok = SaveDocumentAs(document_, &writer, flags, version, removeSecurity);
    } else if (security_.changed) {
        if (security_.recipientSerials.isEmpty() && security_.recipientNames.isEmpty()) {
            ok = WriteStandardEncrypt(document_, &writer, security_.permissions, security_.userPassword,
                                      security_.ownerPassword, security_.keyLength, security_.aes);
        } else {
            ok = document_ && WriteCertificateEncrypt(document_, &writer, security_.permissions,
                                                      security_.recipientSerials, security_.keyLength);
            if (!ok) {
                writer.Finish(false);
                if (questions)
                    questions->Warn(tr("Save Failed"),
                                    tr("Certificate not found. Please, insert token/USB smart-card and try again."));
                return false;
            }
        }
    } else {
        ok = SaveDocumentAs(document_, &writer, flags, version, false);
    }
    // The save entries end the writer; a writer still open here failed before its end.
    ok = writer.Finish(ok) && ok;
    lastSaveError_ = writer.GuardFailure();
    return ok;
}

void DocumentModel::TakeSaveGuard(bool contentRewritten, bool formKept) {
    if (!document_)
        return;
    pendingSaveGuard_ = std::make_shared<CPDF_OutputCheck>(document_);
    pendingSaveGuard_->SetContentRule(contentRewritten ? CPDF_OutputCheck::kContentRewritten
                                                       : CPDF_OutputCheck::kContentKept);
    pendingSaveGuard_->SetFormKept(formKept);
}

bool DocumentModel::ExportPages(CPDF_Document* target, const QString& path, const QList<int>& pages,
                                const ProgressCallback& progress) {
    if (!target)
        return false;
    bool imported = false;
    bool opened = false;
    PDFFileWriter writer;
    // Preparing pages and reading the document happen where the document lives; a background
    // copy waits for that step, the GUI thread never waits for the copy.
    auto prepareAndImport = [&]() {
        PrepareToSave(QThread::currentThread() == thread() ? progress : ProgressCallback(), &pages);
        if (CopyPagesMonitor::IsCanceled() || !document_)
            return;
        opened = writer.Open(path);
        if (!opened)
            return;
        const QByteArray range = FormatPageList(pages).toLatin1();
        imported = !range.isEmpty() && FPDF_ImportPages(FPDFDocumentFromCPDFDocument(target),
                                                        FPDFDocumentFromCPDFDocument(document_),
                                                        range.constData(), 0);
        if (imported) {
            // The guard: the copied pages as they stand in this document; a copy of every page
            // keeps this document's form, a part of them what the target took of it.
            auto guard = std::make_shared<CPDF_OutputCheck>();
            guard->AddPages(document_, std::vector<int>(pages.begin(), pages.end()), CPDF_OutputCheck::kSameContent);
            const bool everyPage = QSet<int>(pages.begin(), pages.end()).size() == document_->GetPageCount();
            guard->AddForm(everyPage ? document_ : target);
            writer.SetGuard(guard, CFX_ByteString());
        }
    };
    if (QThread::currentThread() == thread())
        prepareAndImport();
    else
        QMetaObject::invokeMethod(this, prepareAndImport, Qt::BlockingQueuedConnection);
    if (!opened || !imported)
        return false;
    const bool ok = SaveDocumentCopy(target, &writer, 0, 0, true);
    const bool written = writer.Finish(ok) && ok;
    lastSaveError_ = writer.GuardFailure();
    return written;
}

void DocumentModel::RemoveUnusedElements(bool keepPdfA) {
    if (document_) {
        RebuildFlatPageTree(document_);
        if (CPDF_Dictionary* root = document_->GetRoot()) {
            // What a PDF/A file's conformance rests on stays when it is to be kept.
            static const QSet<QByteArray> conformance = {"StructTreeRoot", "MarkInfo", "OutputIntents", "Metadata"};
            for (const char* key : {"AIMetaData", "StructTreeRoot", "Threads", "PageLabels", "URI", "MarkInfo",
                                    "SpiderInfo", "OutputIntents", "PieceInfo", "Perms", "Legal", "Collection",
                                    "Requirements", "FICL:Enfocus", "Metadata"})
                if (!keepPdfA || !conformance.contains(QByteArray(key)))
                    root->RemoveAt(key);
        }
        for (int i = 0, n = document_->GetPageCount(); i < n; ++i) {
            if (CPDF_Dictionary* page = document_->GetPage(i))
                for (const char* key : {"AIMetaData", "Metadata", "PieceInfo", "MarkInfo", "Properties"})
                    page->RemoveAt(key);
        }
        emit changed(PropertiesChanged, {});
    }
}

void DocumentModel::SetSecurity(const DocSecurityInfo& record) {
    security_ = record;
    emit changed(SecurityChanged, {});
}

void DocumentModel::ReadSaveSettings() {
    // The setting's choices: 0 as loaded, 1 to 4 PDF 1.3 to 1.6, any other PDF 1.7.
    static const int kVersions[] = {0, 13, 14, 15, 16};
    const int setting = GlobalSettings::GetSavePdfVersion(GlobalSettings::Instance());
    SetSavePdfVersion(setting >= 0 && setting <= 4 ? kVersions[setting] : 17);
}
