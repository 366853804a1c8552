#pragma once
// View models announce changes of their properties by name; the views
// listen and read the new values.
#include <string>
#include <string_view>

#include "foundation/events.h"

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

}  // namespace corvane
