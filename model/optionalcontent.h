// The layers model of a document: the catalog's optional-content properties with their groups,
// usage dictionaries, configurations and order trees, read from the engine document and written
// back into it, and the visibility states of the engine's optional-content context.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/api/fpdf_formfill.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_OCContext;
class CPDF_Page;
class CPDFXFA_Document;

namespace OptionalContentUtils {
Q_NAMESPACE
// Usage categories; the key names are the PDF category names.
enum Usage { None = 0, Print = 1, Export = 2, Zoom = 4, User = 8, Language = 16, View = 32 };
Q_ENUM_NS(Usage)
// The flag of a category name, 0 for a name that is no category.
int UsageFlagOfName(const QString& name);
}  // namespace OptionalContentUtils

// A group's usage dictionary. States are 0 unset, 1 OFF, 2 ON.
class OptionalContentUsage {
public:
    explicit OptionalContentUsage(CPDF_Dictionary* dictionary = nullptr);
    ~OptionalContentUsage();

    int GetViewState() const;
    int GetPrintState() const;
    int GetExportState() const;
    bool IsVisibleInView() const;
    void SetViewState(int state);
    void SetPrintState(int state);
    void SetExportState(int state);
    bool HasEntries() const;
    bool IsModified() const { return modified_; }
    CPDF_Dictionary* GetDictionary();
    const CPDF_Dictionary* Dictionary() const { return dictionary_; }
    bool Save(CPDF_Document* document);

    QString GetCreator() const { return creator_; }
    QString GetCreatorSubtype() const { return creatorSubtype_; }
    QString GetLanguage() const { return language_; }
    QString GetLanguagePreferred() const { return languagePreferred_; }
    std::optional<double> GetZoomMin() const { return zoomMin_; }
    std::optional<double> GetZoomMax() const { return zoomMax_; }
    QString GetPrintSubtype() const { return printSubtype_; }
    QString GetUserType() const { return userType_; }
    QStringList GetUserNames() const { return userNames_; }
    QString GetPageElementSubtype() const { return pageElementSubtype_; }

private:
    friend class OptionalContentGroup;
    // A dictionary made by Save that no group holds yet; the group that saves this usage
    // takes it into its own dictionary.
    std::unique_ptr<CPDF_Dictionary> TakeNewDictionary();
    void Forget() {
        dictionary_ = nullptr;
        modified_ = true;
    }

    CPDF_Dictionary* dictionary_ = nullptr;
    std::unique_ptr<CPDF_Dictionary> newDictionary_;
    QString creator_;
    QString creatorSubtype_;
    QString exportState_;
    QString language_;
    QString languagePreferred_;
    std::optional<double> zoomMin_;
    std::optional<double> zoomMax_;
    QString printSubtype_;
    QString printState_;
    QString viewState_;
    QString userType_;
    QStringList userNames_;
    QString pageElementSubtype_;
    bool modified_ = false;
};

// One optional content group ("layer"). Copies share their usage model.
class OptionalContentGroup {
public:
    OptionalContentGroup();
    explicit OptionalContentGroup(CPDF_Dictionary* dictionary);

    int GetObjNum() const;
    QString GetName() const { return name_; }
    QStringList GetIntents() const { return intents_; }
    void SetName(const QString& name);
    OptionalContentUsage* GetUsage();
    // The usage for reading: the group's model, or a default one that is not kept.
    std::shared_ptr<const OptionalContentUsage> PeekUsage() const;
    bool HasUsage() const { return usage_ != nullptr; }
    CPDF_Dictionary* GetDictionary();
    const CPDF_Dictionary* Dictionary() const { return dictionary_; }
    bool IsModified() const { return modified_; }
    bool Save(CPDF_Document* document);
    bool GetPrintVisibility(bool current) const;
    bool GetExportVisibility(bool current) const;

private:
    CPDF_Dictionary* dictionary_ = nullptr;
    QStringList intents_;
    std::shared_ptr<OptionalContentUsage> usage_;
    QString name_;
    bool modified_ = false;
};

// One entry of a configuration's "AS" array.
class OptionalContentUsageApplication {
public:
    OptionalContentUsageApplication() = default;
    OptionalContentUsageApplication(int event, int categories);
    explicit OptionalContentUsageApplication(const CPDF_Dictionary* dictionary);

    int GetEvent() const { return event_; }
    void SetEvent(int event);
    int GetCategories() const { return categories_; }
    void SetCategories(int categories);
    void AddGroup(int objNum);
    void RemoveGroup(int objNum);
    bool ContainsGroup(int objNum) const { return groups_.contains(objNum); }
    int GetGroupCount() const { return groups_.size(); }
    QSet<int> GetGroups() const { return groups_; }
    bool IsModified() const { return modified_; }
    // Appends the entry as a new dictionary to the array; clears the modified flag.
    void WriteTo(CPDF_Array* array, CPDF_Document* document);

private:
    int event_ = 0;
    QSet<int> groups_;
    int categories_ = 0;
    bool modified_ = false;
};

// One node of a configuration's presentation order. Object number 0 is a label.
struct OptionalContentOrderItem {
    int objNum = 0;
    QString name;
    bool listed = true;
    QList<OptionalContentOrderItem> children;

    bool operator==(const OptionalContentOrderItem& other) const {
        return objNum == other.objNum && name == other.name && listed == other.listed &&
               children == other.children;
    }
};

// The default configuration "D" or an entry of "Configs".
class OptionalContentConfiguration {
public:
    OptionalContentConfiguration();
    explicit OptionalContentConfiguration(CPDF_Dictionary* dictionary);

    CPDF_Dictionary* GetDictionary() const { return dictionary_; }
    QString GetName() const { return name_; }
    QString GetCreator() const { return creator_; }
    QString GetBaseState() const { return baseState_; }
    QList<int> GetGroupsOn() const { return groupsOn_; }
    QList<int> GetGroupsOff() const { return groupsOff_; }
    QStringList GetIntents() const { return intents_; }
    const QList<OptionalContentUsageApplication>& GetUsageApplications() const { return applications_; }
    const QList<OptionalContentOrderItem>& GetOrder() const { return order_; }
    QString GetListMode() const { return listMode_; }

    bool IsModified() const;
    bool IsGroupVisible(const OptionalContentGroup& group) const;
    void SetGroupsOn(const QList<int>& numbers);
    void SetGroupsOff(const QList<int>& numbers);
    bool SetOrder(const QList<OptionalContentOrderItem>& items);
    void AddGroupToUsageApplication(int objNum, int categories, int event);
    void RemoveGroupFromUsageApplications(int objNum, int event);
    void RemoveGroup(int objNum);
    bool Save(CPDF_Document* document);

private:
    CPDF_Dictionary* dictionary_ = nullptr;
    QString name_;
    QString creator_;
    QString baseState_;
    QList<int> groupsOn_;
    QList<int> groupsOff_;
    QStringList intents_;
    QList<OptionalContentUsageApplication> applications_;
    QList<OptionalContentOrderItem> order_;
    QString listMode_;
    bool modified_ = false;
};

// A visibility expression ("VE") node.
class OptionalContentVisibilityExpression {
public:
    explicit OptionalContentVisibilityExpression(const CPDF_Array* array = nullptr, int depth = 0);

    std::optional<QString> GetOperator() const { return operator_; }
    QSet<int> GetGroups() const { return groups_; }
    const QList<OptionalContentVisibilityExpression>& GetSubExpressions() const { return subExpressions_; }

private:
    std::optional<QString> operator_;
    QSet<int> groups_;
    QList<OptionalContentVisibilityExpression> subExpressions_;
};

// An optional content membership dictionary ("OCMD"), read only.
class OptionalContentMembership {
public:
    explicit OptionalContentMembership(const CPDF_Dictionary* dictionary = nullptr);

    const std::optional<OptionalContentVisibilityExpression>& GetVisibilityExpression() const { return expression_; }
    QList<int> GetGroups() const { return groups_; }
    QString GetPolicy() const { return policy_; }
    bool IsPolicyUnset() const { return !expression_ && policy_.isEmpty(); }

private:
    std::optional<OptionalContentVisibilityExpression> expression_;
    QList<int> groups_;
    QString policy_;
};

// The layers model of one document.
class OptionalContentProperties {
public:
    OptionalContentProperties();
    explicit OptionalContentProperties(CPDF_Document* document);
    explicit OptionalContentProperties(CPDFXFA_Document* document);
    OptionalContentProperties(const OptionalContentProperties& other) = default;
    OptionalContentProperties& operator=(const OptionalContentProperties& other) = default;
    ~OptionalContentProperties();

    CPDF_Document* GetDocument() const { return document_; }
    void Load(CPDF_Document* document);
    void Save();
    bool IsModified() const;
    OptionalContentConfiguration& GetDefaultConfiguration() { return defaultConfiguration_; }
    const QList<OptionalContentConfiguration>& GetConfigurations() const { return configurations_; }
    QList<OptionalContentConfiguration>& GetConfigurations() { return configurations_; }
    const std::vector<OptionalContentGroup>& GetGroups() const { return groups_; }
    const OptionalContentGroup* FindGroup(int objNum) const;
    OptionalContentGroup* FindGroup(int objNum);
    QList<int> GetGroupNumbers() const;
    void AddGroup(OptionalContentGroup& group);
    void RemoveGroup(int objNum);

    QMap<int, bool> GetStates(CPDF_OCContext* context) const;
    // Sets the context's state of every layer of the map; numbers that are not layers of the
    // document are passed over.
    void ApplyStates(CPDF_OCContext* context, const QMap<int, bool>& states) const;
    // Whether a layer shows as the document opens, by the layer preference: 1 every layer
    // shown, 0 as the default configuration says, any other value every layer hidden.
    bool IsVisibleOnOpening(const OptionalContentGroup& group, int preference) const;
    // The states a document opens with under that preference, for every layer.
    QMap<int, bool> OpeningStates(int preference) const;
    // The part of layer states stored for this file earlier that still fits it: layers it no
    // longer has are left out. When a stored number names another kind of object now, the
    // file's objects were numbered anew and the numbers say nothing: nothing is kept.
    QMap<int, bool> StoredStatesThatFit(const QMap<int, bool>& stored) const;
    void ApplyPrintStates(CPDF_OCContext* context) const;
    void ApplyExportStates(CPDF_OCContext* context) const;

private:
    const CPDF_Dictionary* GroupDictionary(int objNum) const;
    // Each group's visibility from the usage query, given the context's current one.
    void ApplyUsageStates(CPDF_OCContext* context, bool (OptionalContentGroup::*visibility)(bool) const) const;

    CPDF_Document* document_ = nullptr;
    bool modified_ = false;
    std::vector<OptionalContentGroup> groups_;
    QList<OptionalContentConfiguration> configurations_;
    OptionalContentConfiguration defaultConfiguration_;
};

// The optional-content context that the form-fill layer keeps for the document and that every
// render of the document follows; null without a form-fill environment.
CPDF_OCContext* SharedOptionalContentContext(FPDF_FORMHANDLE formHandle);

// Whether the group is visible on a page of the form-fill environment's document: the shared
// context's answer; true for a number that names no group dictionary.
bool IsGroupVisibleOnPage(CPDF_Page* page, FPDF_FORMHANDLE formHandle, int objNum);

// Sets the groups' print (mode 2) or export (mode 1) states on the context for the lifetime of
// the object and puts the previous states back afterwards; mode 0 changes nothing.
class ScopedLayerStates {
public:
    ScopedLayerStates(CPDF_Document* document, CPDF_OCContext* context, int layerMode);
    ~ScopedLayerStates();
    ScopedLayerStates(const ScopedLayerStates&) = delete;
    ScopedLayerStates& operator=(const ScopedLayerStates&) = delete;

private:
    std::unique_ptr<OptionalContentProperties> properties_;
    CPDF_OCContext* context_ = nullptr;
    std::map<const CPDF_Dictionary*, bool> saved_;
};
