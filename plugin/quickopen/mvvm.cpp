/*
 * Keeps named members of two objects in step. Bind looks up both members and stores the pair;
 * SetActive(true) subscribes to both sides and copies every source value to its target, so
 * bindings belong before that call. From then on Changed finds the bindings an announcement
 * concerns and copies the value to the opposite side. Both directions go through Copy, which marks
 * the binding busy for the duration. Actions are separate: their update event pulls the state
 * function's answer.
 */
#include "quickopen/mvvm.h"

#include "host/ascii.h"

namespace corvane {

namespace {

const char* arrow(TBindingMode mode) {
  switch (mode) {
    case TBindingMode::TwoWay: return "<-->";
    case TBindingMode::OneWay: return "<---";
    case TBindingMode::OneTime: return "<--|";
    case TBindingMode::OneWayToSource: return "--->";
  }
  return "";
}

std::string side(const IBindable* object, const std::string& path) {
  return object ? object->BindingName() + "." + path : "<NULL>";
}

std::optional<int64_t> ordinal_of(const TValue& value) {
  if (auto* i = std::get_if<int64_t>(&value)) return *i;
  if (auto* e = std::get_if<TEnumValue>(&value)) return e->Ordinal;
  return std::nullopt;
}

// Tells whether a value can be written as it is. A member of kind None takes anything, and an
// enumeration must also carry the member's type name, ignoring case.
bool fits(const TValue& value, const TBindableMember& to) {
  switch (to.Kind) {
    case TValueKind::Boolean: return std::holds_alternative<bool>(value);
    case TValueKind::Integer: return std::holds_alternative<int64_t>(value);
    case TValueKind::String: return std::holds_alternative<std::string>(value);
    case TValueKind::Enumeration: {
      auto* e = std::get_if<TEnumValue>(&value);
      return e && host::SameTextAscii(e->TypeName, to.EnumType);
    }
    case TValueKind::None: return true;
  }
  return true;
}

// An integer or enumeration value of another type reaches an ordinal
// member through its ordinal.
TValue convert(TValue value, const TBindableMember& to) {
  if (fits(value, to)) return value;
  std::optional<int64_t> ordinal = ordinal_of(value);
  // Booleans, strings and empty values have no ordinal here and reach the setter unconverted. With
  // an ordinal, 5 becomes true for a Boolean member, and an enumeration value of ordinal 2 becomes
  // the integer 2.
  if (!ordinal) return value;
  switch (to.Kind) {
    case TValueKind::Boolean: return *ordinal != 0;
    case TValueKind::Integer: return *ordinal;
    case TValueKind::Enumeration: return TEnumValue{to.EnumType, *ordinal};
    default: return value;
  }
}

}  // namespace

std::string TBinding::ToString() const {
  return side(Target, TargetPath) + " " + arrow(Mode) + " " + side(Source, SourcePath);
}

// Checks everything before touching the flags, so a failed check leaves the binding as it was.
void TBinding::Copy(TBindingFlag flag, const TBindableMember* from, const TBindableMember* to) {
  if (!TargetMember) throw halvik::EAssertionFailed("TargetMember");
  if (!SourceMember) throw halvik::EAssertionFailed("SourceMember");
  if (!from->Get) throw halvik::EAssertionFailed(from->Name + " takes parameters");
  if (!to->Set) throw ENotSupportedException("Unsupported targetMember: " + to->Name);
  // The enumerator is a bit position: UpdatingTarget is 3, which gives the mask 8.
  const uint8_t bit = static_cast<uint8_t>(1u << static_cast<unsigned>(flag));
  Flags = static_cast<uint8_t>(Flags | bit);
  try {
    to->Set(convert(from->Get(), *to));
  } catch (...) {
    // A bit left behind by a throwing getter or setter would make Changed skip this binding from
    // then on.
    Flags = static_cast<uint8_t>(Flags & ~bit);
    throw;
  }
  Flags = static_cast<uint8_t>(Flags & ~bit);
}

void TBinding::UpdateTarget() { Copy(TBindingFlag::UpdatingTarget, SourceMember, TargetMember); }

void TBinding::UpdateSource() { Copy(TBindingFlag::UpdatingSource, TargetMember, SourceMember); }

// The subscriptions capture this binder, so they must be gone before it is.
TBinder::~TBinder() { SetActive(false); }

TBinding& TBinder::Bind(IBindable* target, std::string targetPath, IBindable* source, std::string sourcePath) {
  if (!target) throw halvik::EArgumentNilException("target");
  if (!source) throw halvik::EArgumentNilException("source");
  // The binding keeps this pointer, not a copy, so the member must stay in place as long as the
  // binding is used.
  const TBindableMember* target_member = target->FindMember(targetPath);
  if (!target_member) throw halvik::EArgumentNilException("targetMember");
  const TBindableMember* source_member = source->FindMember(sourcePath);
  if (!source_member)
    throw halvik::EArgumentNilException("sourceMember: " + source->QualifiedTypeName() + "." + sourcePath);
  auto binding = std::make_unique<TBinding>();
  binding->Target = target;
  binding->TargetPath = std::move(targetPath);
  binding->TargetMember = target_member;
  binding->Source = source;
  binding->SourcePath = std::move(sourcePath);
  binding->SourceMember = source_member;
  binding->Mode = DefaultMode;
  bindings_.push_back(std::move(binding));
  // The reference stays valid when the vector grows, since each binding is allocated on its own.
  return *bindings_.back();
}

void TBinder::Subscribe(IBindable* object) {
  INotifyPropertyChanged* notifier = object->Notifier();
  // One subscription serves all bindings of an object; a second would run Changed twice for each
  // announcement.
  if (!notifier || subscriptions_.count(notifier)) return;
  subscriptions_[notifier] = notifier->OnPropertyChanged()([this](const TPropertyChange& change) { Changed(change); });
}

void TBinder::BindAction(const std::shared_ptr<ide::Action>& action, TGetActionStateProc stateFunction) {
  if (!action) throw halvik::EArgumentNilException("action");
  // An action bound before keeps its handler object, so an update event already hooked to it sees
  // the new function.
  auto& handler = actions_[action.get()];
  if (!handler) handler = std::make_shared<TActionHandler>();
  handler->Action = action;
  handler->State = std::move(stateFunction);
  Hook(handler);
}

void TBinder::Hook(const std::shared_ptr<TActionHandler>& handler) {
  auto action = handler->Action.lock();
  if (!action) return;
  // Holds the handler weakly, because the action may live longer than the binder that owns the
  // handler.
  action->on_update = [weak = std::weak_ptr<TActionHandler>(handler)](ide::Action& a) {
    auto live = weak.lock();
    if (!live || !live->State) return;
    TActionState state = live->State();
    a.visible = state.Visible;
    a.enabled = state.Enabled;
    a.checked = state.Checked;
    a.caption = state.Caption;
  };
}

void TBinder::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active) {
    // Subscribing to everything comes first, so that changes announced during the initial copies
    // below already reach the other bindings.
    for (const auto& binding : bindings_) {
      Subscribe(binding->Source);
      Subscribe(binding->Target);
    }
    for (const auto& binding : bindings_) binding->UpdateTarget();
    // Switching off leaves these hooks in place; switching on sets them again, replacing whatever
    // on_update holds by then.
    for (const auto& [action, handler] : actions_) Hook(handler);
  } else {
    for (auto& [notifier, subscription] : subscriptions_) subscription->Dispose();
    subscriptions_.clear();
  }
}

void TBinder::Changed(const TPropertyChange& change) {
  for (const auto& binding : bindings_) {
    // Writing a member may make its object announce the change while Copy is still running.
    // Skipping the busy binding stops that echo, while other bindings on the same member still
    // pass the value on.
    if (binding->Has(TBindingFlag::UpdatingSource) || binding->Has(TBindingFlag::UpdatingTarget)) continue;
    // The source side is tested first, so it wins when both sides match the announcement.
    if (binding->Source->Notifier() == change.Sender && host::SameTextAscii(change.PropertyName, binding->SourcePath))
      binding->UpdateTarget();
    else if (binding->Target->Notifier() == change.Sender &&
             host::SameTextAscii(change.PropertyName, binding->TargetPath))
      binding->UpdateSource();
  }
}

}  // namespace corvane
