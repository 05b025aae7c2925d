// The `Doc` and `app` globals with every name the forwarders and form scripts use, and the field
// object that `getField` and `event.target` hand out. Names this runtime does not serve yet
// answer their "none" results (undefined, null, false, an empty text or nothing done).
#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "engine/core/fx_string.h"

class CPDFSDK_Document;
class CPDF_Dictionary;
class CPDF_FormControl;
class CPDF_FormField;
class JSEngine;

// Stands for a form field by name: it keeps the engine and the name but no field pointer, and the
// private Fields(), Field() and FirstControl() find the real objects when a call needs them.
// Scripts mostly reach it through the properties, whose READ and WRITE accessors are public slots
// and so can also be called directly. Setters that alter the document go through the private Write
// helpers or their own definitions, while submitName and delay live in this object alone.
// Properties this runtime does not change still name a WRITE method, because QJSEngine throws a
// TypeError when a script assigns to a property without one.
class JSField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ getName)
    Q_PROPERTY(QJSValue value READ getValue WRITE setValue)
    Q_PROPERTY(QString valueAsString READ getValueAsString)
    Q_PROPERTY(QString type READ getType)
    Q_PROPERTY(bool hidden READ getHidden WRITE setHidden)
    Q_PROPERTY(QString userName READ getUserName WRITE setUserName)
    Q_PROPERTY(QString alignment READ getAlignment WRITE setIgnoredText)
    Q_PROPERTY(QString borderStyle READ getBorderStyle WRITE setBorderStyle)
    Q_PROPERTY(int buttonAlignX READ getButtonAlignX WRITE setIgnoredInt)
    Q_PROPERTY(int buttonAlignY READ getButtonAlignY WRITE setIgnoredInt)
    Q_PROPERTY(int display READ getDisplay WRITE setDisplay)
    Q_PROPERTY(QJSValue doc READ getDoc)
    Q_PROPERTY(bool editable READ getEditable WRITE setIgnoredBool)
    Q_PROPERTY(bool password READ getPassword WRITE setIgnoredBool)
    Q_PROPERTY(bool fileSelect READ getFileSelect WRITE setFileSelect)
    Q_PROPERTY(bool richText READ getRichText WRITE setIgnoredBool)
    Q_PROPERTY(QJSValue exportValues READ getExportValues WRITE setExportValues)
    Q_PROPERTY(QJSValue fillColor READ getFillColor WRITE setFillColor)
    Q_PROPERTY(QJSValue strokeColor READ getStrokeColor WRITE setStrokeColor)
    Q_PROPERTY(QJSValue textColor READ getTextColor WRITE setTextColor)
    Q_PROPERTY(QString textFont READ getTextFont WRITE setTextFont)
    Q_PROPERTY(QJSValue textSize READ getTextSize WRITE setTextSize)
    Q_PROPERTY(QJSValue lineWidth READ getLineWidth WRITE setLineWidth)
    Q_PROPERTY(int numItems READ getNumItems)
    Q_PROPERTY(QJSValue page READ getPage)
    Q_PROPERTY(bool print READ getPrint WRITE setPrint)
    Q_PROPERTY(bool readonly READ getReadonly WRITE setReadonly)
    Q_PROPERTY(bool required READ getRequired WRITE setRequired)
    Q_PROPERTY(QJSValue rect READ getRect WRITE setRect)
    Q_PROPERTY(QJSValue currentValueIndices READ getCurrentValueIndices WRITE setCurrentValueIndices)
    Q_PROPERTY(QString defaultValue READ getDefaultValue WRITE setDefaultValue)
    Q_PROPERTY(bool delay READ getDelay WRITE setDelay)
    Q_PROPERTY(QString submitName READ getSubmitName WRITE setSubmitName)
    Q_PROPERTY(int rotation READ getRotation WRITE setRotation)
    Q_PROPERTY(int charLimit READ getCharLimit WRITE setCharLimit)
public:
    // Asks for no parent, unlike JSDoc and JSApp. An object without a QObject parent that is
    // handed over with QJSEngine::newQObject belongs to the script's garbage collector, so native
    // code should not hold on to such an object.
    JSField(JSEngine* engine, const QString& name);

public slots:
    QString getName();
    QJSValue getValue();
    void setValue(const QJSValue& value);
    QString getValueAsString();
    QString getType();
    bool getHidden();
    void setHidden(bool on);
    QString getUserName();
    void setUserName(const QString& text);
    QString getAlignment();
    QString getBorderStyle();
    void setBorderStyle(const QString& style);
    // ButtonAlign is shared by both axes: index 0 is the horizontal share and index 1, used below,
    // the vertical one.
    int getButtonAlignX() { return ButtonAlign(0); }
    int getButtonAlignY() { return ButtonAlign(1); }
    int getDisplay();
    void setDisplay(int code);
    QJSValue getDoc();
    bool getEditable();
    bool getPassword();
    bool getFileSelect();
    void setFileSelect(bool on);
    bool getRichText() { return false; }
    QJSValue getExportValues();
    void setExportValues(const QJSValue& values);
    // BG and BC are the background and border colour entries of a widget's MK dictionary. The
    // getters differ in the second argument as well as the key, so fill and stroke colour are not
    // interchangeable for a field that has no control.
    QJSValue getFillColor() { return MKColor("BG", true); }
    void setFillColor(const QJSValue& color) { WriteMKColor("BG", color); }
    QJSValue getStrokeColor() { return MKColor("BC", false); }
    void setStrokeColor(const QJSValue& color) { WriteMKColor("BC", color); }
    QJSValue getTextColor();
    void setTextColor(const QJSValue& color);
    QString getTextFont();
    void setTextFont(const QString& name);
    QJSValue getTextSize();
    void setTextSize(const QJSValue& size);
    QJSValue getLineWidth();
    void setLineWidth(const QJSValue& width);
    int getNumItems();
    QJSValue getPage();
    bool getPrint();
    // The argument is a mask and not a bit number: Print is the third annotation flag bit, so 1 <<
    // 2 gives 4. It belongs to the widgets' F entry, not to the field flags used by readonly and
    // required.
    void setPrint(bool on) { WriteAnnotFlag(4, on); }
    // Field flag masks, again as bit values: the first bit, 1, is read-only and the second, 2, is
    // required. They sit in a different entry from the annotation flags, so a mask of one kind
    // must not go to the helper of the other.
    bool getReadonly() { return FieldFlag(1); }
    void setReadonly(bool on) { WriteFieldFlag(1, on); }
    bool getRequired();
    void setRequired(bool on) { WriteFieldFlag(2, on); }
    QJSValue getRect();
    void setRect(const QJSValue& rect);
    QJSValue getCurrentValueIndices();
    void setCurrentValueIndices(const QJSValue& indices);
    QString getDefaultValue();
    void setDefaultValue(const QString& text);
    // Only stored and read back: setting delay writes nothing to the document and does not by
    // itself hold back or release any repaint.
    bool getDelay() const { return m_bDelay; }
    void setDelay(bool on) { m_bDelay = on; }
    // Kept in this object and not in the document, so another JSField made for the same name
    // starts with its own empty value.
    QString getSubmitName() const { return m_SubmitName; }
    void setSubmitName(const QString& name) { m_SubmitName = name; }
    int getRotation();
    void setRotation(int degrees);
    int getCharLimit();
    void setCharLimit(int limit);
    // These three take assignments to alignment, the button alignments, editable, password and
    // richText and drop them. There is one for each value type because a WRITE method has to
    // accept the type of its property.
    void setIgnoredText(const QString&) {}
    void setIgnoredInt(int) {}
    void setIgnoredBool(bool) {}

    QString buttonGetCaption(int nface = 0);
    void buttonSetCaption(const QString& val, int nface = 0);
    void checkThisBox(int nWidget, bool bCheckIt = false);
    void clearItems();
    bool defaultIsChecked(int nWidget, bool bIsDefaultChecked = false);
    // A call without an argument arrives as -1, which is no list position, so the definition has
    // to tell it apart from a real index.
    void deleteItemAt(int nIdx = -1);
    QStringList getArray();
    QString getItemAt(int nIdx, bool bExportValue = false);
    // No lock property is declared above, so scripts reach this pair as method calls and not as
    // field.lock.
    bool getLock() { return false; }
    void setLock(const QJSValue&) {}
    void insertItemAt(const QJSValue& c_Name, const QString& c_Export = QString(), int n_Idx = 0);
    bool isBoxChecked(int nWidget);
    bool isDefaultChecked(int nWidget);
    // Both parameters lack defaults, so the engine rejects a call with fewer than two arguments; a
    // full call is accepted and does nothing.
    void setAction(const QString&, const QString&) {}
    void setFocus();
    void setItems(const QJSValue& oArray);
    // The signature calls give fixed answers without looking at the field: false here and in the
    // next ones, and -1 from signatureValidate, so their results say nothing about a real
    // signature.
    QJSValue signatureGetModifications() { return QJSValue(false); }
    QJSValue signatureGetSeedValue() { return QJSValue(false); }
    QJSValue signatureInfo(const QJSValue& = QJSValue()) { return QJSValue(false); }
    void signatureSetSeedValue(const QJSValue&) {}
    bool signatureSign(const QJSValue& = QJSValue()) { return false; }
    int signatureValidate() { return -1; }

private:
    // A list, since one name can lead to several fields. The raw pointers are for use within the
    // current call; keeping them across a change to the form would go against the lookup by name
    // this class relies on.
    std::vector<CPDF_FormField*> Fields() const;
    CPDF_FormField* Field() const;
    CPDF_FormControl* FirstControl() const;
    // Has to come through the engine, as a JSField stores no document of its own.
    CPDFSDK_Document* Document() const;
    // Appearances rebuilt (when asked), the widgets repainted and the document marked changed.
    void AfterFieldChange(CPDF_FormField* field, bool resetAppearance);
    int ButtonAlign(int index);
    // The mask is tested against the field's own flags, which its widgets share, while the
    // annotation flags below are held by each widget separately.
    bool FieldFlag(unsigned mask);
    void WriteFieldFlag(unsigned mask, bool on);
    void WriteAnnotFlag(unsigned mask, bool on);
    // Every widget's F through `change`; repaint and modified flag when one changed.
    void WriteAnnotFlags(const std::function<int(int)>& change);
    // The flag picks the answer for a field with no control to read from, the one case in which
    // fillColor and strokeColor are meant to differ.
    QJSValue MKColor(const char* key, bool falseWithoutControl);
    void WriteMKColor(const char* key, const QJSValue& color);
    // Every widget's DA rebuilt from its own parts with the ones given replaced.
    void WriteDA(const CFX_ByteString* font, const float* size, const QJSValue* color);
    // The pointer carries no length, so the type is what tells how many components may be read;
    // the two must agree or the read runs past the array.
    QJSValue ColorArray(int type, const float* c);

    // Not owned: the class declares no destructor, so nothing here deletes it, and the engine must
    // outlive the field objects that scripts still hold.
    JSEngine* m_pEngine;
    QString m_Name;
    QString m_SubmitName;
    bool m_bDelay = false;
};

// Serves the open document to scripts as `Doc`. SetDocument ties it to a document from the native
// side, and the methods then work on m_pDocument. The metadata properties share one path, InfoText
// for reading and SetInfoText for writing, and differ only in the key; both mail calls likewise
// end in Mail. Calls with an empty body or a fixed answer keep a script running where this runtime
// does nothing.
class JSDoc : public QObject {
    Q_OBJECT
    Q_PROPERTY(QJSValue author READ getAuthor WRITE setAuthor)
    Q_PROPERTY(QJSValue baseURL READ getBaseURL WRITE setBaseURL)
    Q_PROPERTY(bool calculate READ getCalculate WRITE setCalculate)
    Q_PROPERTY(QJSValue creationDate READ getCreationDate WRITE setCreationDate)
    Q_PROPERTY(QJSValue creator READ getCreator WRITE setCreator)
    Q_PROPERTY(bool delay READ getDelay WRITE setDelay)
    Q_PROPERTY(bool dirty READ getDirty WRITE setDirty)
    Q_PROPERTY(QString documentFileName READ getDocumentFileName)
    Q_PROPERTY(bool external READ getExternal)
    Q_PROPERTY(int filesize READ getFilesize)
    Q_PROPERTY(QJSValue info READ getInfo WRITE setInfo)
    Q_PROPERTY(QJSValue keywords READ getKeywords WRITE setKeywords)
    Q_PROPERTY(QJSValue modDate READ getModDate WRITE setModDate)
    Q_PROPERTY(int numFields READ getNumFields)
    Q_PROPERTY(int mouseX READ getMouseX)
    Q_PROPERTY(int mouseY READ getMouseY)
    Q_PROPERTY(int numPages READ getNumPages)
    Q_PROPERTY(QJSValue securityHandler READ getSecurityHandler)
    Q_PROPERTY(QString path READ getPath)
    Q_PROPERTY(int pageNum READ getPageNum WRITE setPageNum)
    Q_PROPERTY(QJSValue producer READ getProducer WRITE setProducer)
    Q_PROPERTY(QJSValue subject READ getSubject WRITE setSubject)
    Q_PROPERTY(QJSValue title READ getTitle WRITE setTitle)
    Q_PROPERTY(QString URL READ getURL)
    Q_PROPERTY(double zoom READ getZoom WRITE setZoom)
    Q_PROPERTY(QString zoomType READ getZoomType WRITE setZoomType)
public:
    // Takes a parent, and a QObject with a parent is not collected by the script engine, so this
    // global stays alive as long as its parent does.
    JSDoc(JSEngine* engine, QObject* parent);
    // Neither a slot nor invokable, so scripts cannot switch the document. The pointer is null
    // until the first call and again after a null argument, so code that uses m_pDocument has to
    // allow for null. Ownership stays with the caller.
    void SetDocument(CPDFSDK_Document* document) { m_pDocument = document; }

public slots:
    // The string is the key in the document's Info dictionary and must be spelled exactly as PDF
    // defines it, capitals included, or the entry is not found.
    QJSValue getAuthor() { return InfoText("Author"); }
    void setAuthor(const QJSValue& v) { SetInfoText("Author", v); }
    QJSValue getBaseURL() { return QJSValue(QString()); }
    void setBaseURL(const QJSValue&) {}
    bool getCalculate();
    void setCalculate(bool on);
    // Dates take the same path as the plain text entries; nothing at this level turns them into or
    // out of a script Date.
    QJSValue getCreationDate() { return InfoText("CreationDate"); }
    void setCreationDate(const QJSValue& v) { SetInfoText("CreationDate", v); }
    QJSValue getCreator() { return InfoText("Creator"); }
    void setCreator(const QJSValue& v) { SetInfoText("Creator", v); }
    // Fixed at false with writes dropped, unlike JSField, which at least remembers the value it
    // was given.
    bool getDelay() { return false; }
    void setDelay(bool) {}
    bool getDirty();
    void setDirty(bool on);
    QString getDocumentFileName();
    bool getExternal() { return true; }
    int getFilesize();
    QJSValue getInfo();
    void setInfo(const QJSValue& info);
    QJSValue getKeywords() { return InfoText("Keywords"); }
    void setKeywords(const QJSValue& v) { SetInfoText("Keywords", v); }
    QJSValue getModDate() { return InfoText("ModDate"); }
    void setModDate(const QJSValue& v) { SetInfoText("ModDate", v); }
    int getNumFields();
    int getMouseX() { return 0; }
    int getMouseY() { return 0; }
    int getNumPages();
    // The name of the document's security handler ("Standard" for a password), null when the
    // document is not encrypted.
    QJSValue getSecurityHandler();
    QString getPath();
    int getPageNum();
    void setPageNum(int page);
    QJSValue getProducer() { return InfoText("Producer"); }
    void setProducer(const QJSValue& v) { SetInfoText("Producer", v); }
    QJSValue getSubject() { return InfoText("Subject"); }
    void setSubject(const QJSValue& v) { SetInfoText("Subject", v); }
    QJSValue getTitle() { return InfoText("Title"); }
    void setTitle(const QJSValue& v) { SetInfoText("Title", v); }
    QString getURL();
    // Not tied to the view: a script that sets zoom to 150 and reads it back still gets 100.
    // zoomType below behaves the same way with its fixed "NoVary".
    double getZoom() { return 100; }
    void setZoom(double) {}
    QString getZoomType() { return QStringLiteral("NoVary"); }
    void setZoomType(const QString&) {}

    QJSValue getField(const QString& name);
    // The parameters are unnamed because they are not used, but their defaults matter: the engine
    // throws for missing arguments, and with a default for each one a script may pass anything
    // from none to four. The same pattern serves the other stubs in this class.
    QJSValue addField(const QJSValue& = QJSValue(), const QJSValue& = QJSValue(), const QJSValue& = QJSValue(),
                      const QJSValue& = QJSValue()) { return QJSValue(QJSValue::NullValue); }
    void addIcon(const QJSValue& = QJSValue(), const QJSValue& = QJSValue()) {}
    void calculateNow();
    // An omitted QJSValue argument arrives as undefined, so the definition can tell "not given"
    // from false, 0 or an empty text. A bool or int parameter would lose that difference. The
    // methods below that take their arguments this way rely on the same rule.
    void closeDoc(const QJSValue& bNoSave = QJSValue());
    void deletePages(const QJSValue& Start = QJSValue(), const QJSValue& End = QJSValue());
    void exportAsFDF(const QJSValue& bAllFields = QJSValue(), const QJSValue& bNoPassword = QJSValue(),
                     const QJSValue& aFields = QJSValue(), const QJSValue& bFlags = QJSValue(),
                     const QJSValue& cPath = QJSValue(), const QJSValue& bAnnotations = QJSValue());
    QJSValue getIcon(const QJSValue& = QJSValue()) { return QJSValue(QJSValue::NullValue); }
    QJSValue getNthFieldName(int index);
    QJSValue getPageBox(const QJSValue& cBox = QJSValue(), const QJSValue& nPage = QJSValue());
    QJSValue getPageNthWord(const QJSValue& nPage = QJSValue(), const QJSValue& nWord = QJSValue(),
                            const QJSValue& bStrip = QJSValue());
    int getPageNumWords(const QJSValue& nPage = QJSValue());
    int getPageRotation(const QJSValue& nPage = QJSValue());
    void importAnFDF(const QJSValue& cPath = QJSValue());
    void insertPages(const QJSValue& nVal = QJSValue(), const QJSValue& = QJSValue(), const QJSValue& = QJSValue(),
                     const QJSValue& = QJSValue());
    // Differs from mailForm only in the first argument to Mail, false here and true there, so a
    // change to how arguments are read belongs in Mail and reaches both.
    void mailDoc(const QJSValue& bUI = QJSValue(), const QJSValue& cTo = QJSValue(), const QJSValue& cCc = QJSValue(),
                 const QJSValue& cBcc = QJSValue(), const QJSValue& cSubject = QJSValue(),
                 const QJSValue& cMsg = QJSValue()) {
        Mail(false, bUI, cTo, cCc, cBcc, cSubject, cMsg);
    }
    void mailForm(const QJSValue& bUI = QJSValue(), const QJSValue& cTo = QJSValue(), const QJSValue& cCc = QJSValue(),
                  const QJSValue& cBcc = QJSValue(), const QJSValue& cSubject = QJSValue(),
                  const QJSValue& cMsg = QJSValue()) {
        Mail(true, bUI, cTo, cCc, cBcc, cSubject, cMsg);
    }
    void print(const QJSValue& bUI = QJSValue(), const QJSValue& nStart = QJSValue(), const QJSValue& nEnd = QJSValue(),
               const QJSValue& bSilent = QJSValue(), const QJSValue& bShrinkToFit = QJSValue(),
               const QJSValue& bPrintAsImage = QJSValue(), const QJSValue& bReverse = QJSValue(),
               const QJSValue& bAnnotations = QJSValue());
    void removeField(const QJSValue& = QJSValue()) {}
    void removeIcon(const QJSValue& = QJSValue()) {}
    void resetForm(const QJSValue& aFields = QJSValue());
    void saveAs(const QJSValue& cPath = QJSValue(), const QJSValue& cConvID = QJSValue(), const QJSValue& = QJSValue(),
                const QJSValue& = QJSValue(), const QJSValue& = QJSValue());
    void setPageRotations(const QJSValue& = QJSValue(), const QJSValue& = QJSValue(), const QJSValue& = QJSValue()) {}
    void submitForm(const QJSValue& cURL = QJSValue(), const QJSValue& bFDF = QJSValue(),
                    const QJSValue& bEmpty = QJSValue(), const QJSValue& aFields = QJSValue(),
                    const QJSValue& = QJSValue(), const QJSValue& = QJSValue());
    // Null and not an empty array, so a script has to test the result before it reads a length.
    QJSValue getOCGs(const QJSValue& = QJSValue()) { return QJSValue(QJSValue::NullValue); }

private:
    // Returns a QJSValue and not a QString, which leaves room for an answer other than text when
    // there is no entry to read.
    QJSValue InfoText(const char* key);
    void Mail(bool withForm, const QJSValue& bUI, const QJSValue& cTo, const QJSValue& cCc, const QJSValue& cBcc,
              const QJSValue& cSubject, const QJSValue& cMsg);
    // With create set to false a caller can look without adding a dictionary to a document that
    // has none, and must then expect null. Reading a property should not alter the document, so
    // creation is for writes.
    CPDF_Dictionary* Info(bool create);
    // A path a script passes, as the file it names here: white space around it dropped, /~ for
    // the user's home folder, a relative path taken from the document's folder and "." and ".."
    // resolved, so that the user is asked about the file that would really be used.
    QString ScriptPath(const QJSValue& path);
    void SetInfoText(const char* key, const QJSValue& value);

    // The words of a page in content order, each with the spaces that follow it; the list of
    // the last page asked is kept, so a loop over a page's words parses the page once.
    const QStringList* PageWords(const QJSValue& nPage);

    JSEngine* m_pEngine;
    // Not owned, and set only through SetDocument within this header.
    CPDFSDK_Document* m_pDocument = nullptr;
    // The page that m_Words was built from, null while no list is kept. There is a single slot, so
    // asking for pages 0, 0, 1, 0 builds the list three times: the second request reuses it, and
    // page 1 pushes page 0 out. It must change together with m_Words, or words of one page would
    // be given for another.
    const CPDF_Dictionary* m_pWordsPage = nullptr;
    QStringList m_Words;
};

// Serves the `app` global, with the engine as its only state. Many properties describe a fixed
// viewer and not the running one, and several share a getter: getFalse, getEmptyArray and getZero
// stand behind whatever has just that answer. Dialogs, timers, links and mail have definitions of
// their own, while the menu, toolbar and navigation calls are accepted and do nothing.
class JSApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool calculate READ getCalculate WRITE setCalculate)
    Q_PROPERTY(QString language READ getLanguage)
    Q_PROPERTY(QString platform READ getPlatform)
    Q_PROPERTY(QString viewerType READ getViewerType)
    Q_PROPERTY(QString viewerVariation READ getViewerVariation)
    Q_PROPERTY(int viewerVersion READ getViewerVersion)
    Q_PROPERTY(QJSValue activeDocs READ getActiveDocs)
    Q_PROPERTY(bool fullscreen READ getFullscreen WRITE setFullscreen)
    Q_PROPERTY(QJSValue fs READ getFs)
    Q_PROPERTY(bool runtimeHighlight READ getFalse WRITE setIgnored)
    Q_PROPERTY(QJSValue plugIns READ getEmptyArray)
    Q_PROPERTY(QJSValue printerNames READ getEmptyArray)
    Q_PROPERTY(int numPlugIns READ getZero)
    Q_PROPERTY(bool openInPlace READ getFalse WRITE setIgnored)
    Q_PROPERTY(QJSValue printColorProfiles READ getEmptyArray)
    Q_PROPERTY(QJSValue fontsize READ getUndefined)
public:
    JSApp(JSEngine* engine, QObject* parent);

public slots:
    bool getCalculate();
    void setCalculate(bool on);
    QString getLanguage() { return QStringLiteral("ENU"); }
    // The same on any host system, so scripts that branch on the platform take the same branch
    // everywhere.
    QString getPlatform() { return QStringLiteral("UNIX"); }
    QString getViewerType() { return QStringLiteral("Exchange-Pro"); }
    QString getViewerVariation() { return QStringLiteral("Full"); }
    // Scripts compare this number to decide which features to use: a test for viewerVersion >= 7
    // passes and one for >= 9 fails. Raising it would send them into branches that may need calls
    // this class only stubs.
    int getViewerVersion() { return 8; }
    QJSValue getActiveDocs();
    bool getFullscreen() { return false; }
    void setFullscreen(bool) {}
    // The property exists but reads as undefined, so a script has to test app.fs before it uses a
    // member of it.
    QJSValue getFs() { return QJSValue(QJSValue::UndefinedValue); }
    // Shared by runtimeHighlight and openInPlace, with setIgnored as their common setter; a change
    // here alters both properties.
    bool getFalse() { return false; }
    void setIgnored(bool) {}
    // Not a constant like its neighbours, because a script array has to be made by the engine.
    QJSValue getEmptyArray();
    int getZero() { return 0; }
    QJSValue getUndefined() { return QJSValue(QJSValue::UndefinedValue); }

    // The message is a QJSValue, so values other than text reach the definition unconverted. The
    // defaults apply only to arguments the script leaves out.
    int alert(const QJSValue& cMsg, int nIcon = 3, int nType = 0, const QString& cTitle = QString());
    void beep(int nType = 0);
    // The QJSValue result allows an answer that is not text, which a QString could not tell apart
    // from an empty reply.
    QJSValue response(const QJSValue& cQuestion, const QString& cTitle = QString(),
                      const QString& cDefault = QString(), bool bPassword = false, const QString& cLabel = QString());
    // The expression is taken as text, not as a function object, and an omitted delay is 0. The
    // result is the handle to give to clearTimeOut, so a script that means to stop the timer must
    // keep it.
    QJSValue setTimeOut(const QString& cExpr, int nMilliseconds = 0);
    QJSValue setInterval(const QString& cExpr, int nMilliseconds = 0);
    void clearTimeOut(const QJSValue& timer);
    void clearInterval(const QJSValue& timer);
    void launchURL(const QString& cURL, bool bNewFrame = false);
    // Here bUI has no default and is a plain bool, so a script must pass it. In Doc.mailDoc it may
    // be left out and arrives as undefined.
    void mailMsg(bool bUI, const QString& cTo = QString(), const QString& cCc = QString(),
                 const QString& cBcc = QString(), const QString& cSubject = QString(), const QString& cMsg = QString());
    void goBack() {}
    void goForward() {}
    // Answers undefined, while newDoc, openDoc and the pop-up menus below answer null. A strict
    // comparison with null therefore treats them differently.
    QJSValue browseForDoc(const QJSValue& = QJSValue(), const QJSValue& = QJSValue(), const QJSValue& = QJSValue()) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    QJSValue newDoc(const QJSValue& = QJSValue(), const QJSValue& = QJSValue()) { return QJSValue(QJSValue::NullValue); }
    QJSValue openDoc(const QJSValue& = QJSValue(), const QJSValue& = QJSValue()) { return QJSValue(QJSValue::NullValue); }
    QJSValue popUpMenu(const QJSValue& = QJSValue()) { return QJSValue(QJSValue::NullValue); }
    QJSValue popUpMenuEx(const QJSValue& = QJSValue()) { return QJSValue(QJSValue::NullValue); }
    void execMenuItem(const QJSValue& = QJSValue()) {}
    void addMenuItem(const QJSValue& = QJSValue()) {}
    void addSubMenu(const QJSValue& = QJSValue()) {}
    void addToolButton(const QJSValue& = QJSValue()) {}
    void hideMenuItem(const QJSValue& = QJSValue()) {}
    void hideToolbarButton(const QJSValue& = QJSValue()) {}
    void removeToolButton(const QJSValue& = QJSValue()) {}
    // An empty array and not null, so a loop over its length runs zero times and needs no check
    // first.
    QJSValue listMenuItems() { return getEmptyArray(); }
    QJSValue listToolbarButtons() { return getEmptyArray(); }

private:
    // Not deleted here, as the class has no destructor; it must stay valid for as long as scripts
    // can reach `app`.
    JSEngine* m_pEngine;
};
