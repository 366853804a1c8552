#pragma once
// View models announce changes of their properties by name; a binder keeps
// members of two objects in step, by name, when either side announces one.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/events.h"
#include "foundation/threading.h"
#include "ide/ide.h"

namespace corvane {

class INotifyPropertyChanged;

struct TPropertyChange {
  INotifyPropertyChanged* Sender = nullptr;
  std::string PropertyName;
};

class INotifyPropertyChanged {
public:
  virtual ~INotifyPropertyChanged() = default;
  virtual halvik::IEvent<TPropertyChange> OnPropertyChanged() = 0;
};

class TNotifiableObject : public INotifyPropertyChanged {
public:
  halvik::IEvent<TPropertyChange> OnPropertyChanged() override { return changed_.GetEvent(); }

protected:
  void NotifyPropertyChanged(std::string_view property_name) { changed_.Invoke({this, std::string(property_name)}); }

private:
  halvik::TEvent<TPropertyChange> changed_;
};

class TViewModel : public TNotifiableObject {};

// What an action shows: the state function's answer on each update.
struct TActionState {
  bool Visible = false;
  bool Enabled = false;
  bool Checked = false;
  std::string Caption;
  friend bool operator==(const TActionState&, const TActionState&) = default;
};
using TGetActionStateProc = std::function<TActionState()>;

class ENotSupportedException : public halvik::Exception {
  using halvik::Exception::Exception;
};

// Enumerations cross a binding as their ordinal with their type's name.
struct TEnumValue {
  std::string TypeName;
  int64_t Ordinal = 0;
  friend bool operator==(const TEnumValue&, const TEnumValue&) = default;
};
using TValue = std::variant<std::monostate, bool, int64_t, std::string, TEnumValue>;
enum class TValueKind : uint8_t { None, Boolean, Integer, String, Enumeration };

// A member reachable by name: a field or property, or a method read by
// invoking it without parameters or written by invoking it with one.
struct TBindableMember {
  std::string Name;
  TValueKind Kind = TValueKind::None;  // what it takes when written
  std::string EnumType;                // for an enumeration member
  std::function<TValue()> Get;         // none: not readable
  std::function<void(const TValue&)> Set;  // none: not writable
};

// An object whose members can be bound.
class IBindable {
public:
  virtual ~IBindable() = default;
  // The component's name, or its class name when it has none.
  virtual std::string BindingName() const = 0;
  virtual std::string QualifiedTypeName() const = 0;
  // Found ignoring case; null when the object has no such member.
  virtual const TBindableMember* FindMember(std::string_view name) const = 0;
  // Null when the object announces no changes.
  virtual INotifyPropertyChanged* Notifier() { return nullptr; }
};

enum class TBindingMode : uint8_t { TwoWay, OneWay, OneTime, OneWayToSource };
enum class TUpdateSourceTrigger : uint8_t { PropertyChanged, LostFocus, Explicit };
enum class TBindingFlag : uint8_t { TrackingSource, TrackingTarget, UpdatingSource, UpdatingTarget };

class TBinding {
public:
  IBindable* Target = nullptr;
  std::string TargetPath;
  const TBindableMember* TargetMember = nullptr;
  IBindable* Source = nullptr;
  std::string SourcePath;
  const TBindableMember* SourceMember = nullptr;
  TBindingMode Mode = TBindingMode::TwoWay;
  uint8_t Flags = 0;  // TBindingFlag bits
  TUpdateSourceTrigger UpdateSourceTrigger = TUpdateSourceTrigger::PropertyChanged;

  bool Has(TBindingFlag flag) const { return (Flags >> static_cast<unsigned>(flag) & 1u) != 0; }
  // "target arrow source", a side being "<NULL>" or its name "." its path.
  std::string ToString() const;
  // Copies one value across; the flag of that direction is set meanwhile.
  void UpdateTarget();
  void UpdateSource();

private:
  void Copy(TBindingFlag flag, const TBindableMember* from, const TBindableMember* to);
};

class TBinder {
public:
  ~TBinder();
  // Raises halvik::EArgumentNilException "target" or "source" for a null
  // side, "targetMember" or "sourceMember: TYPE.PATH" for an unknown member.
  TBinding& Bind(IBindable* target, std::string targetPath, IBindable* source, std::string sourcePath);
  bool Active() const { return active_; }
  // The action's update event applies what the function answers; binding
  // the action again replaces its function. Raises
  // halvik::EArgumentNilException "action" for none.
  void BindAction(const std::shared_ptr<ide::Action>& action, TGetActionStateProc stateFunction);
  // On: subscribes to both sides of every binding, updates the targets and
  // hooks the bound actions' update events again. Off: drops the
  // subscriptions.
  void SetActive(bool active);
  TBindingMode DefaultMode = TBindingMode::TwoWay;
  const std::vector<std::unique_ptr<TBinding>>& Bindings() const { return bindings_; }

private:
  void Subscribe(IBindable* object);
  void Changed(const TPropertyChange& change);

  // One action and its state function; an update event that outlives the
  // binder finds its handler gone and does nothing.
  struct TActionHandler {
    std::weak_ptr<ide::Action> Action;
    TGetActionStateProc State;
  };
  static void Hook(const std::shared_ptr<TActionHandler>& handler);

  std::vector<std::unique_ptr<TBinding>> bindings_;
  std::map<const ide::Action*, std::shared_ptr<TActionHandler>> actions_;
  std::map<INotifyPropertyChanged*, halvik::Disposable> subscriptions_;
  bool active_ = false;
};

}  // namespace corvane
