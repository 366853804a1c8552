/*
 * Plays an IDE in memory, so a plug-in can run against it and leave a readable log: what the
 * plug-in asks for is mostly written through record() as one line of text. Setters or a JSON
 * scenario build the state, the plug-in registers handlers and notifiers through the service
 * calls, and calls such as PressKey, UserOpenFile and EditFile act as the user and drive those
 * handlers. Editors, views and windows point back to the one FakeIde. The plug-in may hold them
 * longer, so the destructor cuts those back pointers, after which they stop recording.
 */
#include "ide/fake_ide.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

namespace ide {

std::string ShortCutHex(TShortCut key) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", key);
  return text;
}

namespace {
// A picture by its name and size; an empty bitmap as "empty".
std::string graphic_text(const Graphic& g) {
  // The width alone decides whether the size shows: a 24 by 24 picture named Logo gives "Logo
  // 24x24", a named one of width 0 just its name.
  if (g.name.empty() && g.width == 0) return "empty";
  std::string text = g.name;
  if (g.width > 0) text += " " + std::to_string(g.width) + "x" + std::to_string(g.height);
  return text;
}

std::string images_text(const GraphicArray& images) {
  std::string text = "[";
  for (size_t i = 0; i < images.size(); ++i) {
    if (i) text += ",";
    text += images[i] ? graphic_text(*images[i]) : "nil";
  }
  return text + "]";
}

std::string bitmap_text(const Graphic* bitmap) { return bitmap ? graphic_text(*bitmap) : "null"; }

// One effect per line: a line break of a text shows as a backslash and "n"
// (or "r").
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
  return out;
}
}  // namespace

// Menu groups in the order they were added, found by caption. The menu shares ownership of a list
// until its group is removed; adding a caption twice keeps two groups, and a removal takes the
// first of them.
class FakeIde::ContextMenu final : public IEditorContextMenu {
public:
  explicit ContextMenu(FakeIde& ide) : ide_(ide) {}
  void AddActionList(std::shared_ptr<ActionList> list, std::string_view caption, int flags) override {
    ide_.record("editor-menu add " + std::string(caption) + " " + list->name + " " + std::to_string(flags));
    groups_.emplace_back(std::string(caption), std::move(list));
  }
  void RemoveActionList(std::string_view caption) override {
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.first == caption; });
    if (it == groups_.end()) return;
    groups_.erase(it);
    ide_.record("editor-menu remove " + std::string(caption));
  }

private:
  FakeIde& ide_;
  std::vector<std::pair<std::string, std::shared_ptr<ActionList>>> groups_;
};

// Splits at CR, LF or CR LF, the pair counting as one break. It starts with one line, so the
// result is not empty even for empty text, and a break at the end opens a last empty line:
// "a\r\nb\n" gives a, b and an empty one. Buffer::line needs at least one line to clamp to.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

namespace {
std::string pos_text(const TOTAEditPos& pos) { return std::to_string(pos.Line) + ":" + std::to_string(pos.Col); }

// Pixel sizes of the pretend editor, from which its geometry is computed: the width is 30 + 100 *
// 8 = 830. Tab stops lie eight columns apart, at 1, 9, 17.
constexpr int32_t kTabWidth = 8, kCharWidth = 8, kCharHeight = 16, kGutter = 30, kTextColumns = 100;
constexpr TPoint kScreenOrigin{100, 200};
}  // namespace

// A file's text, shared by the views that show it. text_ and lines_ hold the same content and must
// change together, which is why set_text is the way to replace them. A new buffer has a time of 0
// until SourceEditor stamps it.
class FakeIde::Buffer final : public IOTAEditBuffer {
public:
  Buffer(std::string file_name, std::string text) : file_name_(std::move(file_name)), text_(std::move(text)) {
    lines_ = SplitLines(text_);
  }
  std::string GetFileName() override { return file_name_; }
  std::string GetText() override { return text_; }
  std::optional<int64_t> GetContentAge() override { return changed_; }
  int64_t GetLastModified() override { return changed_; }
  // Leaves the modified flag alone: opening a file goes through here too, and EditFile sets the
  // flag itself. A reference got from line() must not be used after this.
  void set_text(std::string text, int64_t when) {
    text_ = std::move(text);
    lines_ = SplitLines(text_);
    changed_ = when;
  }
  bool modified = false;
  const std::vector<std::string>& lines() const { return lines_; }
  // The line's text; a line past either end is the nearest one.
  const std::string& line(int32_t number) const {
    return lines_[static_cast<size_t>(std::clamp<int32_t>(number, 1, static_cast<int32_t>(lines_.size())) - 1)];
  }

private:
  std::string file_name_, text_;
  std::vector<std::string> lines_;
  int64_t changed_ = 0;
};

// The control side of a view: folding, pixel geometry and caret events. The view holds it by a
// shared pointer that the plug-in can share, so both back pointers may become null while the
// control lives on, and the methods that use them check for that.
class FakeIde::EditorControl final : public EditControl {
public:
  EditorControl(FakeIde& ide, EditView& view) : ide_(&ide), view_(&view) {}
  int32_t GetPreviousUnElidedLine(int32_t line) override {
    int32_t l = line - 1;
    while (l >= 1 && LineIsElided(l)) --l;
    return std::max(l, 0);
  }
  // Looks through the blocks without regard to nesting, so a line in an open inner block still
  // counts as hidden when an outer one is folded.
  bool LineIsElided(int32_t line) override {
    for (auto& [first, block] : blocks_)
      if (block.second && line > first && line <= block.first) return true;
    return false;
  }
  bool Elide(int32_t line) override { return set_folded(line, true); }
  bool Unelide(int32_t line) override { return set_folded(line, false); }
  TPoint PointFromEdPos(const TOTAEditPos& pos, bool, bool) override;
  TPoint ClientToScreen(TPoint point) override { return {point.X + kScreenOrigin.X, point.Y + kScreenOrigin.Y}; }
  void SetFocus() override;
  int32_t CharWidth() override { return kCharWidth; }
  int32_t CharHeight() override { return kCharHeight; }
  int32_t LeftGutterWidth() override { return kGutter; }
  int32_t Width() override { return kGutter + kTextColumns * kCharWidth; }
  int32_t Height() override;
  std::shared_ptr<IOTAEditView> CurrentEditView() override;
  // Both events draw from one counter, so an index isn't given out twice, not even after a
  // removal.
  int AddCaretHandler(CaretEvent event, std::function<void()> handler) override {
    handlers_[event][next_handler_] = std::move(handler);
    return next_handler_++;
  }
  void RemoveCaretHandler(CaretEvent event, int index) override { handlers_[event].erase(index); }
  // Runs line handlers first, then column handlers, for the parts that changed: 3:5 to 4:5 runs
  // the line ones alone. They are copied before the first call, because a handler may add or
  // remove handlers, which would upset a loop over the map; one removed midway still runs this
  // time.
  void caret_moved(const TOTAEditPos& from, const TOTAEditPos& to) {
    std::vector<std::function<void()>> run;
    for (CaretEvent event : {CaretEvent::Line, CaretEvent::Col})
      if (event == CaretEvent::Line ? from.Line != to.Line : from.Col != to.Col)
        for (auto& [index, handler] : handlers_[event]) run.push_back(handler);
    for (auto& handler : run) handler();
  }
  void add_block(int32_t first, int32_t last, bool folded) { blocks_[first] = {last, folded}; }
  void detach() { ide_ = nullptr; }
  // The view is going; the plug-in may still hold the control.
  void drop_view() {
    detach();
    view_ = nullptr;
  }

private:
  // The line must be a block's first line. False means nothing changed: there is no such block, or
  // it is already in that state.
  bool set_folded(int32_t line, bool folded) {
    auto it = blocks_.find(line);
    if (it == blocks_.end() || it->second.second == folded) return false;
    it->second.second = folded;
    return true;
  }
  FakeIde* ide_;
  EditView* view_;
  std::map<int32_t, std::pair<int32_t, bool>> blocks_;  // first -> (last, folded)
  std::map<CaretEvent, std::map<int, std::function<void()>>> handlers_;
  int next_handler_ = 0;
};

// One view of a buffer. The text is shared with other views of it; the caret, top line, height and
// selection are the view's own. It has to be made by make_shared, because its control hands it out
// through shared_from_this.
class FakeIde::EditView final : public IOTAEditView, public std::enable_shared_from_this<FakeIde::EditView> {
public:
  // An embedded window's view records its effects under its label.
  EditView(FakeIde& ide, std::shared_ptr<Buffer> buffer, std::string label = "")
      : ide_(&ide), buffer_(std::move(buffer)), control_(std::make_shared<EditorControl>(ide, *this)),
        label_(std::move(label)) {}
  // The control may outlive the view; without this it would reach into a destroyed object.
  ~EditView() override { control_->drop_view(); }
  std::shared_ptr<IOTAEditBuffer> GetBuffer() override { return buffer_; }
  TOTAEditPos GetCursorPos() override { return cursor_; }
  // The caret is moved and recorded before the handlers run, so a handler that asks for the
  // position gets the new one. The position is not limited to the text. Setting the same position
  // again is recorded but runs no handler.
  void SetCursorPos(const TOTAEditPos& pos) override {
    TOTAEditPos from = cursor_;
    cursor_ = pos;
    record("caret " + pos_text(pos));
    control_->caret_moved(from, pos);
  }
  TOTAEditPos GetTopPos() override { return top_; }
  void SetTopPos(const TOTAEditPos& pos) override {
    top_ = pos;
    record("top " + pos_text(pos));
  }
  // Scrolls only as far as needed to bring the caret line into the view.
  void MoveViewToCursor() override {
    if (cursor_.Line < top_.Line) top_.Line = cursor_.Line;
    else if (cursor_.Line >= top_.Line + height_) top_.Line = cursor_.Line - height_ + 1;
    top_.Line = std::max(top_.Line, 1);
    record("view-to-cursor " + pos_text(top_));
  }
  int32_t GetViewSize() override { return height_; }
  void Paint() override { record("paint"); }
  // Turns a 0-based character index into a 1-based screen column. A tab jumps to the next stop,
  // from column 1 or 5 to 9, so index 1 after a leading tab is column 9. Places past the end of
  // the line count one column each, and the line is clamped into the buffer.
  TOTAEditPos CharPosToEditPos(const TOTACharPos& pos) override {
    int32_t line = std::clamp<int32_t>(pos.Line, 1, static_cast<int32_t>(buffer_->lines().size()));
    const std::string& text = buffer_->line(line);
    int32_t col = 1;
    for (int32_t i = 0; i < pos.CharIndex; ++i)
      col = static_cast<size_t>(i) < text.size() && text[static_cast<size_t>(i)] == '\t'
                ? (col - 1) / kTabWidth * kTabWidth + kTabWidth + 1
                : col + 1;
    return {col, line};
  }
  // The reverse, walking the line until the column is reached. Column 5 inside a leading tab,
  // which spans 1 to 8, gives index 0; column 9 gives 1. A column past the end of the line gives
  // an index past it too.
  TOTACharPos EditPosToCharPos(const TOTAEditPos& pos) override {
    int32_t line = std::clamp<int32_t>(pos.Line, 1, static_cast<int32_t>(buffer_->lines().size()));
    const std::string& text = buffer_->line(line);
    int32_t col = 1, index = 0;
    while (col < pos.Col) {
      bool tab = static_cast<size_t>(index) < text.size() && text[static_cast<size_t>(index)] == '\t';
      int32_t next = tab ? (col - 1) / kTabWidth * kTabWidth + kTabWidth + 1 : col + 1;
      if (next > pos.Col) break;  // inside a tab: its own character
      col = next;
      ++index;
    }
    return {index, line};
  }
  std::shared_ptr<EditControl> GetEditControl() override { return control_; }
  std::optional<TOTABlock> SelectedBlock() override { return block_; }
  void Center(int32_t line, int32_t col) override {
    top_.Line = std::max(line - height_ / 2, 1);
    record("center " + std::to_string(line) + ":" + std::to_string(col));
  }
  void CheckErrorLine() override { record("check-error-line"); }
  const std::shared_ptr<Buffer>& buffer() const { return buffer_; }

  std::shared_ptr<EditorControl> control() const { return control_; }
  void set_block(std::optional<TOTABlock> block) { block_ = block; }
  // At least one line, since with a height of 0 MoveViewToCursor would put the top one line below
  // the caret.
  void set_height(int32_t lines) { height_ = std::max(lines, 1); }
  // Does nothing once the IDE is gone; the view's own state still works.
  void record(std::string what) {
    if (ide_) ide_->record(label_ + what + " " + buffer_->GetFileName());
  }
  void detach() { ide_ = nullptr; }

private:
  FakeIde* ide_;
  std::shared_ptr<Buffer> buffer_;
  std::shared_ptr<EditorControl> control_;
  TOTAEditPos cursor_{1, 1}, top_{1, 1};
  int32_t height_ = 40;
  std::optional<TOTABlock> block_;
  std::string label_;
};

int32_t FakeIde::EditorControl::Height() { return view_ ? view_->GetViewSize() * kCharHeight : 0; }

TPoint FakeIde::EditorControl::PointFromEdPos(const TOTAEditPos& pos, bool, bool) {
  int32_t top = view_ ? view_->GetTopPos().Line : 1;
  return {kGutter + (pos.Col - 1) * kCharWidth, (pos.Line - top) * kCharHeight};
}

void FakeIde::EditorControl::SetFocus() {
  if (view_) view_->record("focus");
}

std::shared_ptr<IOTAEditView> FakeIde::EditorControl::CurrentEditView() {
  return ide_ && view_ ? std::shared_ptr<IOTAEditView>(view_->shared_from_this()) : nullptr;
}

// An open file: its notifiers and the IDE's own view, which in turn holds the buffer. By shown_,
// views() decides what to list and EditWindow::close_page whether to close the file.
class FakeIde::SourceEditor final : public IOTASourceEditor {
public:
  // Shown: the IDE's editor has shown it (else the plug-in opened it and its
  // one view only stands for reading the buffer).
  SourceEditor(FakeIde& ide, std::string file_name, std::string text, bool shown)
      : ide_(&ide), file_name_(file_name), view_(std::make_shared<EditView>(ide, std::make_shared<Buffer>(file_name, std::move(text)))),
        shown_(shown) {
    // Puts the same text back to stamp the buffer with the IDE's clock; the buffer itself starts
    // at 0.
    buffer()->set_text(buffer()->GetText(), ide.unix_time_);
  }
  bool shown() const { return shown_; }
  bool GetModified() override { return buffer()->modified; }
  Buffer* buffer() const { return static_cast<Buffer*>(view_->GetBuffer().get()); }
  // Must not be called after Detach, when ide_ is null.
  FakeIde& ide() const { return *ide_; }
  // The notifiers are copied first, as one may add or remove notifiers while it is told.
  void modified() {
    std::vector<std::shared_ptr<IOTAEditorNotifier>> told;
    for (auto& [index, n] : notifiers_) told.push_back(n);
    for (auto& n : told) n->Modified();
  }
  std::string GetFileName() override { return file_name_; }
  int AddNotifier(std::shared_ptr<IOTAEditorNotifier> notifier) override {
    int index = next_++;
    notifiers_.emplace(index, std::move(notifier));
    if (ide_) ide_->record("editor-notifier add " + file_name_ + " " + std::to_string(index));
    return index;
  }
  void RemoveNotifier(int index) override {
    if (notifiers_.erase(index) && ide_)
      ide_->record("editor-notifier remove " + file_name_ + " " + std::to_string(index));
  }
  // The view of the active embedded window first; the IDE's own view
  // unless the embedded one is the only view of a buffer never shown.
  int GetEditViewCount() override { return static_cast<int>(views().size()); }
  std::shared_ptr<IOTAEditView> GetEditView(int index) override {
    auto all = views();
    return index >= 0 && static_cast<size_t>(index) < all.size() ? all[static_cast<size_t>(index)] : nullptr;
  }
  void Show() override { show("editor show " + file_name_); }
  // Brings the file to the front: it becomes current, an embedded window stops being the active
  // one and the file's designer is hidden. The lookup by name is needed because current_ shares
  // ownership and the editor has no shared pointer to itself.
  void show(std::string effect) {
    if (!ide_) return;
    shown_ = true;
    ide_->current_ = ide_->find_editor(file_name_);
    ide_->active_window_ = nullptr;
    ide_->hide_designer(file_name_);
    ide_->record(std::move(effect));
  }
  // Called after the editor has left the IDE's list, by CloseEditor and by the destructor. The
  // notifiers stay registered until Detach or until they are removed.
  void Close() {
    std::vector<std::shared_ptr<IOTAEditorNotifier>> told;
    for (auto& [index, n] : notifiers_) told.push_back(n);
    for (auto& n : told) n->Destroyed();
  }
  size_t notifier_count() const { return notifiers_.size(); }
  const std::shared_ptr<EditView>& view() const { return view_; }
  // The IDE is going; the plug-in may still hold the editor.
  void Detach() {
    ide_ = nullptr;
    notifiers_.clear();
    view_->detach();
    view_->control()->detach();
  }

private:
  std::vector<std::shared_ptr<IOTAEditView>> views();

  FakeIde* ide_;
  std::string file_name_;
  int next_ = 0;
  std::map<int, std::shared_ptr<IOTAEditorNotifier>> notifiers_;
  std::shared_ptr<EditView> view_;
  bool shown_;
};

// An embedded editor's window: one view at a time, of a buffer the IDE has
// open.
class FakeIde::EditWindow final : public IEditWindow {
public:
  explicit EditWindow(FakeIde& ide) : ide_(&ide), control_(std::make_shared<Control>()) {}
  std::shared_ptr<Control> WindowControl() override { return control_; }
  // Shows one page at a time: a view already there is closed first. The editor is looked up again
  // by file name, so one the IDE no longer has open gives null. The new view shares the buffer but
  // has its own caret and top.
  std::shared_ptr<IOTAEditView> AddView(const std::shared_ptr<IOTASourceEditor>& editor) override {
    auto source = ide_ && editor ? ide_->find_editor(editor->GetFileName()) : nullptr;
    if (!source) return nullptr;
    if (view_) close_page();
    view_ = std::make_shared<EditView>(*ide_, source->view()->buffer(), "embedded ");
    view_->control()->Parent = control_;
    editor_ = source;
    ide_->record("edit-window show " + source->GetFileName());
    return view_;
  }
  std::shared_ptr<IOTAEditView> CurrentView() override { return view_; }
  void RemoveView() override {
    if (!view_ || !ide_) return;
    // Recorded first, because close_page gives up editor_.
    ide_->record("edit-window remove-view " + editor_->GetFileName());
    close_page();
  }
  // The IDE has one active window at most. Being active puts this window's view first in
  // SourceEditor::views() and makes its file the one CurrentModule returns.
  void Activate() override {
    if (!ide_ || ide_->active_window_ == this) return;
    ide_->active_window_ = this;
    ide_->record("edit-window activate");
  }
  void ActivateOther() override {
    if (!ide_ || ide_->active_window_ != this) return;
    ide_->active_window_ = nullptr;
    ide_->record("edit-window activate other");
  }
  // The view of the editor's buffer, while this window shows one.
  std::shared_ptr<EditView> view_of(const SourceEditor& editor) const {
    return view_ && editor_.get() == &editor ? view_ : nullptr;
  }
  const std::shared_ptr<SourceEditor>& editor() const { return editor_; }
  void detach() {
    if (view_) view_->detach(), view_->control()->detach();
    ide_ = nullptr;
  }

private:
  // A buffer that only this window showed closes with its last view.
  void close_page() {
    // Both members are emptied before the editor closes, since closing runs notifiers that may
    // call back into this window. A file that the IDE has shown stays open.
    std::shared_ptr<SourceEditor> editor = std::move(editor_);
    view_.reset();
    if (ide_ && editor && !editor->shown()) ide_->CloseEditor(editor->GetFileName());
  }

  FakeIde* ide_;
  std::shared_ptr<Control> control_;
  std::shared_ptr<EditView> view_;
  std::shared_ptr<SourceEditor> editor_;
};

// Put together on each call. A shown file with an active embedded view lists the embedded one as 0
// and its own as 1; a file not shown lists just one of the two, so the list isn't empty. An index
// can mean another view once the active window changes.
std::vector<std::shared_ptr<IOTAEditView>> FakeIde::SourceEditor::views() {
  std::vector<std::shared_ptr<IOTAEditView>> all;
  std::shared_ptr<EditView> embedded = ide_ && ide_->active_window_ ? ide_->active_window_->view_of(*this) : nullptr;
  if (embedded) all.push_back(embedded);
  if (shown_ || !embedded) all.push_back(view_);
  return all;
}

std::shared_ptr<IEditWindow> FakeIde::CreateEditWindow() {
  windows_.push_back(std::make_shared<EditWindow>(*this));
  record("edit-window create");
  return windows_.back();
}

// A module is its one source editor.
class FakeIde::Module final : public IOTAModule {
public:
  explicit Module(std::shared_ptr<SourceEditor> editor) : editor_(std::move(editor)) {}
  std::string GetFileName() override { return editor_->GetFileName(); }
  std::shared_ptr<IOTASourceEditor> GetCurrentEditor() override { return editor_; }
  std::shared_ptr<IOTAEditor> GetCurrentModuleEditor() override {
    if (auto form = editor_->ide().showing_form_editor(editor_->GetFileName())) return form;
    return editor_;
  }
  void Show() override { editor_->show("module show " + editor_->GetFileName()); }
  void ShowFilename(std::string_view file_name) override { editor_->show("module show " + std::string(file_name)); }
  std::string GetFormName() override {
    for (const auto& [file, form] : editor_->ide().form_names_)
      if (SameText(file, editor_->GetFileName())) return form;
    return {};
  }
  // When a change is required and there is none, it succeeds without a record. Unless forced, it
  // asks, and a refusal by save_answer_ returns false with the buffer still modified. Saving
  // clears the flag and is recorded; the text isn't put into disk_.
  bool Save(bool change_is_required, bool force_save) override {
    Buffer& buffer = *editor_->buffer();
    if (change_is_required && !buffer.modified) return true;
    FakeIde& ide = editor_->ide();
    if (!force_save) {
      ide.record("module ask-save " + GetFileName());
      if (!ide.save_answer_) return false;
    }
    buffer.modified = false;
    ide.record("module save " + GetFileName());
    return true;
  }

private:
  std::shared_ptr<SourceEditor> editor_;
};

class FakeIde::BuildConfiguration final : public IOTABuildConfiguration,
                                         public std::enable_shared_from_this<FakeIde::BuildConfiguration> {
public:
  BuildConfiguration(ConfigSetup setup, std::shared_ptr<BuildConfiguration> parent, std::string platform)
      : setup_(std::move(setup)), parent_(std::move(parent)), platform_(std::move(platform)) {}
  std::string GetName() override { return setup_.name; }
  std::string GetPlatform() override { return platform_; }
  std::vector<std::string> GetPropertyNames() override {
    std::vector<std::string> names;
    for (const auto& [name, value] : setup_.properties) names.push_back(name);
    return names;
  }
  // The nearest setting wins: own properties first, then the parent chain, and an empty string
  // when none has it. If Debug lacks a name that its parent sets to 1, the answer is 1. An own
  // property with an empty value still hides the parent's.
  std::string GetValue(std::string_view name) override {
    for (const auto& [n, value] : setup_.properties)
      if (SameText(n, name)) return value;
    return parent_ ? parent_->GetValue(name) : std::string();
  }
  std::shared_ptr<IOTABuildConfiguration> GetParent() override { return parent_; }
  // Copies the whole parent chain for the other platform and leaves this one as it is. The cast is
  // right because this method creates nothing but BuildConfiguration objects.
  std::shared_ptr<IOTABuildConfiguration> PlatformConfiguration(std::string_view platform) override {
    auto parent = parent_ ? std::static_pointer_cast<BuildConfiguration>(parent_->PlatformConfiguration(platform))
                          : nullptr;
    return std::make_shared<BuildConfiguration>(setup_, std::move(parent), std::string(platform));
  }

private:
  ConfigSetup setup_;
  std::shared_ptr<BuildConfiguration> parent_;
  std::string platform_;
};

class FakeIde::ConfigurationSet final : public IOTAProjectOptionsConfigurations {
public:
  // A parent is sought among the configurations already built, so it has to come before its
  // children in the list. If names repeat, the last match counts, for the parent and for the
  // active one. Without a match the pointer stays null.
  ConfigurationSet(const std::vector<ConfigSetup>& setups, const std::string& active, const std::string& platform) {
    for (const auto& setup : setups) {
      std::shared_ptr<BuildConfiguration> parent;
      for (const auto& c : all_)
        if (SameText(c->GetName(), setup.parent)) parent = c;
      all_.push_back(std::make_shared<BuildConfiguration>(setup, parent, platform));
      if (SameText(setup.name, active)) active_ = all_.back();
    }
  }
  std::vector<std::shared_ptr<IOTABuildConfiguration>> Configurations() override { return {all_.begin(), all_.end()}; }
  std::shared_ptr<IOTABuildConfiguration> BaseConfiguration() override { return all_.empty() ? nullptr : all_[0]; }
  std::shared_ptr<IOTABuildConfiguration> ActiveConfiguration() override { return active_; }

private:
  std::vector<std::shared_ptr<BuildConfiguration>> all_;
  std::shared_ptr<BuildConfiguration> active_;
};

class FakeIde::Project final : public IOTAProject {
public:
  // Without configurations the pointer stays null, so BuildConfigurations() returns null rather
  // than an empty set.
  explicit Project(ProjectSetup setup) : setup_(std::move(setup)) {
    if (!setup_.configurations.empty())
      configurations_ = std::make_shared<ConfigurationSet>(setup_.configurations, setup_.config, setup_.platform);
  }
  std::shared_ptr<IOTAProjectOptionsConfigurations> BuildConfigurations() override { return configurations_; }
  std::string GetFileName() override { return setup_.file; }
  std::string GetProjectGUID() override { return setup_.guid; }
  std::string GetProperty(std::string_view name) override {
    if (SameText(name, "Personality")) return setup_.personality;
    if (SameText(name, "ProjectType")) return setup_.project_type;
    if (SameText(name, "ApplicationType")) return setup_.application_type;
    if (SameText(name, "FrameworkType")) return setup_.framework_type;
    if (SameText(name, "SrcDir")) return setup_.src_dir;
    if (SameText(name, "RuntimeOnly")) return setup_.runtime_only;
    return {};
  }
  std::string CurrentConfiguration() override { return setup_.config; }
  std::string CurrentPlatform() override { return setup_.platform; }
  std::optional<std::vector<std::string>> Platforms() override { return setup_.platforms; }
  std::string MainSourceFileName() override { return setup_.main_source; }
  std::vector<TOTAModuleInfo> GetModules() override { return setup_.modules; }
  std::string GetTargetFileName() override { return setup_.target; }

private:
  ProjectSetup setup_;
  std::shared_ptr<ConfigurationSet> configurations_;
};

class FakeIde::Group final : public IOTAProjectGroup {
public:
  Group(std::string file, std::vector<std::shared_ptr<Project>> projects, std::shared_ptr<Project> active)
      : file_(std::move(file)), projects_(std::move(projects)), active_(std::move(active)) {}
  std::string GetFileName() override { return file_; }
  std::vector<std::shared_ptr<IOTAProject>> Projects() override { return {projects_.begin(), projects_.end()}; }
  std::shared_ptr<IOTAProject> ActiveProject() override { return active_; }
  const std::vector<std::shared_ptr<Project>>& projects() const { return projects_; }
  void set_active(std::shared_ptr<Project> project) { active_ = std::move(project); }

private:
  std::string file_;
  std::vector<std::shared_ptr<Project>> projects_;
  std::shared_ptr<Project> active_;
};

// A project's module; its editor is the main source's, when that is open.
class FakeIde::ProjectModule final : public IOTAModule {
public:
  // Holds the IDE by reference, so it must not be used after the IDE is gone.
  ProjectModule(FakeIde& ide, std::shared_ptr<Project> project) : ide_(ide), project_(std::move(project)) {}
  std::string GetFileName() override { return project_->GetFileName(); }
  std::shared_ptr<IOTAProject> AsProject() override { return project_; }
  std::shared_ptr<IOTASourceEditor> GetCurrentEditor() override {
    return ide_.find_editor(project_->MainSourceFileName());
  }
  void Show() override { ide_.record("module show " + GetFileName()); }
  void ShowFilename(std::string_view file_name) override { ide_.record("module show " + std::string(file_name)); }

private:
  FakeIde& ide_;
  std::shared_ptr<Project> project_;
};

// Handed to a binding for the length of BindKeyboard. It lives on the stack of AddKeyboardBinding,
// so the binding must not keep it.
class FakeIde::Bindings final : public IOTAKeyBindingServices {
public:
  Bindings(FakeIde& ide, int binding) : ide_(ide), binding_(binding) {}
  void AddKeyBinding(const std::vector<TShortCut>& keys, TKeyBindingProc proc, uint32_t flags,
                     std::string_view key_map, std::string_view menu_item_name) override {
    // Checks the whole list before binding a key, so a refusal leaves none of this call's keys
    // bound. Keys from earlier calls stay.
    for (TShortCut key : keys)
      if (ide_.refused_keys_.count(key)) {
        ide_.record("key-binding refuse " + ShortCutHex(key));
        throw std::runtime_error("key refused");
      }
    std::string line = "key-binding add";
    for (TShortCut key : keys) line += " " + ShortCutHex(key);
    line += " flags " + std::to_string(flags) + " keymap '" + std::string(key_map) + "' menu '" +
            std::string(menu_item_name) + "'";
    ide_.record(std::move(line));
    // One entry per key, with the binding's index, by which RemoveKeyboardBinding finds them.
    for (TShortCut key : keys) ide_.bound_keys_.push_back({binding_, key, proc});
  }

private:
  FakeIde& ide_;
  int binding_;
};

// Starts as an IDE with an empty main menu, a main form and a project manager, and an editor menu
// if the profile has one. It becomes the process-wide service last, when the rest is set up; a
// second FakeIde takes that place over.
FakeIde::FakeIde(BuildProfile profile) : profile_(profile) {
  set_main_menu({});
  set_main_form(true);
  set_editor_context_menu(true);
  set_project_manager(true);
  SetBorlandIDEServices(this);
}

FakeIde::~FakeIde() {
  // Like the IDE at shutdown: every editor's notifiers learn that it goes.
  current_.reset();
  // A plain pointer into windows_, so it is reset before the windows go.
  active_window_ = nullptr;
  for (auto& window : windows_) window->detach();
  windows_.clear();
  history_.clear();
  places_.clear();
  // The list is moved away first, so a notifier that asks for open editors finds none. Telling and
  // detaching are two rounds, so that while notifiers run, the editors they hold still have their
  // IDE.
  std::vector<std::shared_ptr<SourceEditor>> editors = std::move(editors_);
  for (auto& e : editors) e->Close();
  for (auto& e : editors) e->Detach();
  // A later FakeIde may have taken the place; it must keep it.
  if (BorlandIDEServices() == this) SetBorlandIDEServices(nullptr);
}

// In fake_ide_theming.cpp.
void ApplyThemingScenario(FakeIde& ide, const nlohmann::json& doc);
void ApplyDesignerScenario(FakeIde& ide, const nlohmann::json& doc);

// Builds an IDE from JSON, or returns null with a reason in *error, which the caller must supply.
// A wrong type or a missing required key throws inside nlohmann::json and is turned into the
// reason at the end. The order of the steps matters where one reads what another has set.
std::unique_ptr<FakeIde> FakeIde::FromScenario(std::string_view text, std::string* error) {
  using nlohmann::json;
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *error = "the scenario is not a JSON object";
    return nullptr;
  }
  try {
    BuildProfile profile;
    if (auto p = doc.find("profile"); p != doc.end()) {
      std::string name = p->value("version", std::string(DelphiVersionName(profile.version)));
      auto version = FindDelphiVersion(name);
      if (!version) {
        *error = "unknown IDE version \"" + name + "\"";
        return nullptr;
      }
      profile.version = *version;
      profile.win64 = p->value("win64", false);
    }
    auto ide = std::make_unique<FakeIde>(profile);
    if (auto m = doc.find("mainMenu"); m != doc.end()) {
      // Null takes the menu away, while a missing key leaves the constructor's empty menu.
      if (m->is_null()) {
        ide->remove_main_menu();
      } else {
        std::vector<std::pair<std::string, std::string>> items;
        // get_ref throws unless the value is an array; a plain loop would also accept an object
        // and run over its values.
        for (const json& item : m->get_ref<const json::array_t&>())
          items.emplace_back(item.at("name").get<std::string>(), item.value("caption", std::string()));
        ide->set_main_menu(std::move(items));
      }
    }
    ide->set_main_form(doc.value("mainForm", true));
    ide->set_active_control(doc.value("activeControl", std::string()));
    ide->set_about_box(doc.value("aboutBox", true));
    ide->set_project_manager(doc.value("projectManager", true));
    ide->set_editor_context_menu(doc.value("editorContextMenu", true));
    ApplyThemingScenario(*ide, doc);
    // Comes before the files open, because an editor stamps its buffer with this time.
    ide->set_unix_time(doc.value("unixTime", ide->unix_time()));
    if (auto f = doc.find("folders"); f != doc.end())
      ide->set_folders(f->value("root", std::string()), f->value("bin", std::string()),
                       f->value("appData", std::string()),
                       f->value("vars", std::map<std::string, std::string>()));
    if (auto k = doc.find("keyTracing"); k != doc.end()) ide->set_key_tracing(k->get<bool>());
    ide->set_base_registry_key(doc.value("baseRegistryKey", std::string()));
    if (auto g = doc.find("projectGroup"); g != doc.end()) {
      std::vector<ProjectSetup> projects;
      for (const json& p : g->value("projects", json::array())) {
        // Filled by position, so this order has to follow the fields of ProjectSetup. Platforms
        // stay unset if the key is missing, which differs from an empty list.
        ProjectSetup setup{p.at("file").get<std::string>(), p.value("mainSource", std::string()),
                           p.value("guid", std::string()), p.value("personality", std::string()),
                           p.value("projectType", std::string()), p.value("applicationType", std::string()),
                           p.value("frameworkType", std::string()), p.value("config", std::string()),
                           p.value("platform", std::string()), std::nullopt};
        if (auto pl = p.find("platforms"); pl != p.end()) setup.platforms = pl->get<std::vector<std::string>>();
        for (const json& c : p.value("configurations", json::array()))
          setup.configurations.push_back(
              {c.at("name").get<std::string>(), c.value("parent", std::string()),
               c.value("properties", std::vector<std::pair<std::string, std::string>>())});
        projects.push_back(std::move(setup));
      }
      ide->set_project_group(g->at("file").get<std::string>(), std::move(projects), g->value("active", std::string()));
    }
    // These open before the files below are stored, so text given there does not reach them.
    if (auto e = doc.find("editors"); e != doc.end())
      for (const json& file : e->get_ref<const json::array_t&>()) ide->OpenEditor(file.get<std::string>());
    if (auto f = doc.find("files"); f != doc.end())
      for (const json& file : f->get_ref<const json::array_t&>()) {
        std::string name = file.at("name").get<std::string>();
        std::string text = file.value("text", std::string());
        // A file that is not open goes to the disk alone and can be opened later; an open one gets
        // its text in the editor alone.
        if (!file.value("open", false)) {
          ide->AddFile(std::move(name), std::move(text));
          continue;
        }
        ide->OpenFile(name, std::move(text));
        if (auto h = file.find("height"); h != file.end()) ide->SetViewHeight(name, h->get<int32_t>());
        for (const char* key : {"blocks", "folded"})
          if (auto b = file.find(key); b != file.end())
            for (const json& block : b->get_ref<const json::array_t&>())
              ide->AddBlock(name, block.at(0).get<int32_t>(), block.at(1).get<int32_t>(), key[0] == 'f');
        if (auto s = file.find("selection"); s != file.end()) {
          auto end = [&](const char* key) {
            const json& at = s->at(key);
            return TOTACharPos{at.at(1).get<int32_t>(), at.at(0).get<int32_t>()};
          };
          ide->SelectBlock(name, TOTABlock{end("start"), end("end"), s->value("type", 0)});
        }
      }
    ApplyDesignerScenario(*ide, doc);
    // Comes after the opening, as each file opened above makes itself current.
    if (auto c = doc.find("current"); c != doc.end() && !ide->SetCurrent(c->get<std::string>())) {
      *error = "the current file is not open";
      return nullptr;
    }
    // Drops what the setup itself recorded, so the log begins with the plug-in.
    ide->clear_effects();
    return ide;
  } catch (const json::exception& e) {
    *error = std::string("bad scenario: ") + e.what();
    return nullptr;
  }
}

std::optional<std::string> FakeIde::root_macro(std::string_view name) {
  std::string bds = root_dir_;
  while (!bds.empty() && (bds.back() == '/' || bds.back() == '\\')) bds.pop_back();
  if (SameText(name, "BDS") && !bds.empty()) return bds;
  if (SameText(name, "BDSLIB") && !bds.empty())
    return bds + (root_dir_.find('\\') != std::string::npos ? "\\lib" : "/lib");
  if (SameText(name, "Platform")) {
    auto active = group_ ? group_->ActiveProject() : nullptr;
    std::string platform = active ? active->CurrentPlatform() : std::string();
    return platform.empty() ? "Win32" : platform;
  }
  return std::nullopt;
}

// Replaces $(Name) in one pass. Entries of vars_ go before the built-in names, unknown names stay
// as written, and so does an opening without its closing bracket. Inserted text is not expanded
// again. With root /ide/ and no variables, "$(BDS)/x;$(Nope)" gives "/ide/x;$(Nope)".
std::string FakeIde::ExpandVars(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t open = text.find("$(", at);
    size_t close = open == std::string_view::npos ? open : text.find(')', open);
    if (close == std::string_view::npos) {
      out += text.substr(at);
      break;
    }
    std::string_view name = text.substr(open + 2, close - open - 2);
    out += text.substr(at, open - at);
    auto var = std::find_if(vars_.begin(), vars_.end(), [&](const auto& v) { return SameText(v.first, name); });
    if (var != vars_.end())
      out += var->second;
    else if (std::optional<std::string> macro = root_macro(name))
      out += *macro;
    else
      out += text.substr(open, close - open + 1);
    at = close + 1;
  }
  return out;
}

void FakeIde::EditEnvironmentOptions(std::string_view area, std::string_view page) {
  record("options dialog '" + std::string(area) + "' '" + std::string(page) + "'");
}

void FakeIde::PopupMenu(const std::shared_ptr<MenuItem>& menu, TPoint at) {
  std::string line = "popup " + menu->name + " at " + std::to_string(at.X) + "," + std::to_string(at.Y) + ":";
  for (const auto& item : menu->items())
    if (item->Shown()) line += " " + (item->caption == "-" ? std::string("|") : item->caption);
  record(line);
}

void FakeIde::ShowBalloonHint(std::string_view title, TPoint at) {
  record("hint '" + std::string(title) + "' at " + std::to_string(at.X) + "," + std::to_string(at.Y));
}

void FakeIde::SetKeyTracing(bool on) {
  if (!key_tracing_) return;
  key_tracing_ = on;
  record(std::string("key-tracing ") + (on ? "on" : "off"));
}

void FakeIde::set_main_menu(std::vector<std::pair<std::string, std::string>> items) {
  main_menu_ = std::make_unique<MenuItem>();
  for (auto& [name, caption] : items) {
    auto item = std::make_shared<MenuItem>();
    item->name = std::move(name);
    item->caption = std::move(caption);
    main_menu_->Add(std::move(item));
  }
  // Set after the items are in, so the starting menu is not recorded but later changes are.
  main_menu_->observer = [this](std::string_view what, const MenuItem& item, int index) {
    record("main-menu " + std::string(what) + " " + item.name + " at " + std::to_string(index));
  };
}

void FakeIde::set_main_form(bool present) {
  if (!present) {
    main_form_.reset();
    return;
  }
  main_form_.emplace();
  main_form_->name = "AppBuilder";
  // Leaves handled alone, so a key that reaches this handler can go on to the editor's bindings.
  // The key is put together again from its code and modifiers, the opposite of what PressKey does.
  main_form_->OnShortCut = std::make_shared<std::function<void(TWMKey&, bool&)>>([this](TWMKey& msg, bool&) {
    TShortCut key = msg.CharCode | (msg.shift ? kShift : 0) | (msg.ctrl ? kCtrl : 0) | (msg.alt ? kAlt : 0);
    record("main-form ide-shortcut " + ShortCutHex(key));
  });
}

void FakeIde::set_editor_context_menu(bool offered) {
  if (offered && profile_.has_editor_context_menu())
    context_menu_ = std::make_shared<ContextMenu>(*this);
  else
    context_menu_.reset();
}

void FakeIde::SplashAddPluginImages(std::string_view title, const GraphicArray& images) {
  record("splash add " + std::string(title) + " images " + images_text(images));
}

void FakeIde::SplashAddPluginBitmap(std::string_view title, const Graphic* bitmap) {
  record("splash add " + std::string(title) + " bitmap " + bitmap_text(bitmap));
}

int FakeIde::AboutAddPluginImages(std::string_view title, std::string_view description, const GraphicArray& images) {
  if (!about_box_) throw EIntfCastError();
  // The counter is shared with action lists, keyboard bindings and IDE notifiers, so their indexes
  // differ from one another too.
  int index = next_index_++;
  about_entries_[index] = std::string(title);
  record("about add " + std::to_string(index) + " " + std::string(title) + " '" + one_line(description) +
         "' images " + images_text(images));
  return index;
}

int FakeIde::AboutAddPluginBitmap(std::string_view title, std::string_view description, const Graphic* bitmap) {
  if (!about_box_) throw EIntfCastError();
  int index = next_index_++;
  about_entries_[index] = std::string(title);
  record("about add " + std::to_string(index) + " " + std::string(title) + " '" + one_line(description) +
         "' bitmap " + bitmap_text(bitmap));
  return index;
}

void FakeIde::AboutRemovePluginInfo(int index) {
  if (!about_box_) throw EIntfCastError();
  if (about_entries_.erase(index)) record("about remove " + std::to_string(index));
}

int FakeIde::AddActionList(std::shared_ptr<ActionList> list, std::string_view category, int flags) {
  int index = next_index_++;
  record("actions add " + std::to_string(index) + " " + list->name + " '" + std::string(category) + "' " +
         std::to_string(flags));
  action_lists_[index] = std::move(list);
  return index;
}

void FakeIde::RemoveActionList(int index) {
  if (action_lists_.erase(index)) record("actions remove " + std::to_string(index));
}

int FakeIde::AddKeyboardBinding(std::shared_ptr<IOTAKeyboardBinding> binding) {
  int index = next_index_++;
  record("keyboard add " + std::to_string(index) + " " + binding->GetName() + " '" + binding->GetDisplayName() + "' " +
         (binding->GetBindingType() == TBindingType::btPartial ? "partial" : "complete"));
  keyboard_bindings_[index] = binding;
  // The binding has its index by now, so the keys it adds can be tagged with it.
  Bindings services(*this, index);
  binding->BindKeyboard(services);
  return index;
}

void FakeIde::RemoveKeyboardBinding(int index) {
  if (!keyboard_bindings_.erase(index)) return;
  std::erase_if(bound_keys_, [&](const BoundKey& k) { return k.binding == index; });
  record("keyboard remove " + std::to_string(index));
}

void FakeIde::RegisterAddInOptions(std::shared_ptr<INTAAddInOptions> options) {
  record("options register '" + options->GetCaption() + "'");
  options_.push_back(std::move(options));
}

void FakeIde::UnregisterAddInOptions(const std::shared_ptr<INTAAddInOptions>& options) {
  auto it = std::find(options_.begin(), options_.end(), options);
  if (it == options_.end()) return;
  record("options unregister '" + options->GetCaption() + "'");
  options_.erase(it);
}

std::vector<std::shared_ptr<IOTASourceEditor>> FakeIde::SourceEditors() {
  return {editors_.begin(), editors_.end()};
}

// The border between the IDE and plug-in code: an exception ends here, is recorded and gives
// false, so the caller can go on.
bool FakeIde::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    HandleException(e.what());
  } catch (...) {
    HandleException("Unknown exception");
  }
  return false;
}

void FakeIde::HandleException(std::string_view text) { record("exception '" + one_line(text) + "'"); }

// Sends a key first to the main form's event, then, if the editor control is active, to the
// bindings in the order they were added until one answers krHandled. True means it was used up; a
// handler that throws counts as that too.
bool FakeIde::PressKey(TShortCut key) {
  record("press " + ShortCutHex(key));
  if (main_form_ && main_form_->OnShortCut) {
    // The low byte is the key code, the rest are modifier bits: Ctrl with 0x4B gives CharCode 0x4B
    // and ctrl set.
    TWMKey msg{static_cast<uint16_t>(key & 0xFF), (key & kShift) != 0, (key & kCtrl) != 0, (key & kAlt) != 0};
    bool handled = false;
    // The event may be replaced while it runs; keep this one alive.
    TShortCutEvent event = main_form_->OnShortCut;
    if (!Dispatch([&] { (*event)(msg, handled); }) || handled) return true;
  }
  if (!SameText(active_control_, "TEditControl")) return false;
  // A copy, because a binding may add or remove keys while it runs.
  std::vector<BoundKey> keys = bound_keys_;
  for (const BoundKey& bound : keys) {
    if (bound.key != key) continue;
    TKeyBindingResult result = TKeyBindingResult::krUnhandled;
    if (!Dispatch([&] { bound.proc(key, result); }) || result == TKeyBindingResult::krHandled) return true;
  }
  record("editor unhandled " + ShortCutHex(key));
  return false;
}

bool FakeIde::OpenOptionsPage(std::string_view caption) {
  for (auto& page : options_) {
    if (page->GetCaption() != caption) continue;
    // Shares ownership, so the page stays alive if it is unregistered while open.
    open_page_ = page;
    FrameClass make = page->GetFrameClass();
    open_frame_ = make ? make() : std::make_shared<Frame>();
    record("options open '" + std::string(caption) + "'");
    page->FrameCreated(open_frame_);
    return true;
  }
  return false;
}

bool FakeIde::CloseOptionsPage(bool ok) {
  if (!open_page_) return false;
  // Cancel skips the validation. If the contents are refused on OK, the page stays open and
  // DialogClosed is not called.
  if (ok && !open_page_->ValidateContents()) {
    record("options invalid");
    return false;
  }
  record(std::string("options close ") + (ok ? "ok" : "cancel"));
  // The page is told while its frame still exists; the resets follow.
  open_page_->DialogClosed(ok);
  open_page_.reset();
  open_frame_.reset();
  return true;
}

std::shared_ptr<IOTASourceEditor> FakeIde::OpenEditor(std::string file_name) {
  auto it = disk_.find(file_name);
  return OpenFile(std::move(file_name), it == disk_.end() ? std::string() : it->second);
}

std::shared_ptr<IOTASourceEditor> FakeIde::OpenFile(std::string file_name, std::string text) {
  return open_file(std::move(file_name), std::move(text), true);
}

// Adds an editor without looking for one of that name; UserOpenFile and OpenModule look first.
// Opened with shown false, the file can be read through its view but does not become current.
std::shared_ptr<IOTASourceEditor> FakeIde::open_file(std::string file_name, std::string text, bool shown) {
  record("editor open " + file_name);
  editors_.push_back(std::make_shared<SourceEditor>(*this, std::move(file_name), std::move(text), shown));
  // A buffer opened without a page leaves the editor where it was.
  if (shown) {
    current_ = editors_.back();
    active_window_ = nullptr;
  }
  return editors_.back();
}

void FakeIde::AddFile(std::string file_name, std::string text) { disk_[std::move(file_name)] = std::move(text); }

// Matches without regard to case, as Windows does for file names, and gives the first match or
// null.
std::shared_ptr<FakeIde::SourceEditor> FakeIde::find_editor(std::string_view file_name) const {
  for (const auto& e : editors_)
    if (SameText(e->GetFileName(), file_name)) return e;
  return nullptr;
}

bool FakeIde::SetCurrent(std::string_view file_name) {
  auto editor = find_editor(file_name);
  if (!editor) return false;
  current_ = editor;
  active_window_ = nullptr;
  return true;
}

std::shared_ptr<IOTAEditView> FakeIde::View(std::string_view file_name) {
  auto editor = find_editor(file_name);
  return editor ? editor->view() : nullptr;
}

void FakeIde::SetViewHeight(std::string_view file_name, int32_t lines) {
  if (auto editor = find_editor(file_name)) editor->view()->set_height(lines);
}

void FakeIde::SelectBlock(std::string_view file_name, std::optional<TOTABlock> block) {
  if (auto editor = find_editor(file_name)) editor->view()->set_block(block);
}

void FakeIde::AddBlock(std::string_view file_name, int32_t first, int32_t last, bool folded) {
  if (auto editor = find_editor(file_name)) editor->view()->control()->add_block(first, last, folded);
}

// An active embedded window goes first, provided it shows a file.
std::shared_ptr<IOTAModule> FakeIde::CurrentModule() {
  if (active_window_ && active_window_->editor()) return std::make_shared<Module>(active_window_->editor());
  return current_ ? std::make_shared<Module>(current_) : nullptr;
}

std::shared_ptr<IOTAModule> FakeIde::FindModule(std::string_view file_name) {
  if (auto project = find_project(file_name)) return std::make_shared<ProjectModule>(*this, project);
  auto editor = find_editor(file_name);
  return editor ? std::make_shared<Module>(editor) : nullptr;
}

std::shared_ptr<IOTAModule> FakeIde::OpenModule(std::string_view file_name) {
  // A project's main source opens as its project, whose source it is.
  if (group_)
    for (const auto& project : group_->projects())
      if (SameText(project->MainSourceFileName(), file_name)) {
        // The project is returned whether or not its source could be read from the disk.
        if (!find_editor(file_name)) open_from_disk(file_name);
        return std::make_shared<ProjectModule>(*this, project);
      }
  if (auto module = FindModule(file_name)) return module;
  if (open_from_disk(file_name)) return std::make_shared<Module>(editors_.back());
  record("editor cannot-open " + std::string(file_name));
  return nullptr;
}

std::shared_ptr<IOTASourceEditor> FakeIde::open_from_disk(std::string_view file_name) {
  for (auto& [name, text] : disk_)
    if (SameText(name, file_name)) return open_file(name, text, false);
  return nullptr;
}

namespace {
std::string caption_of(const std::shared_ptr<IOTAHistoryItem>& item) { return item ? item->GetItemCaption() : "nil"; }
}  // namespace

// Keeps two records: history_ holds the steps as pairs, places_ the stops to walk through, with
// place_ as the index of the current one, or -1 when there are none.
void FakeIde::HistoryAddStep(std::shared_ptr<IOTAHistoryItem> before, std::shared_ptr<IOTAHistoryItem> after) {
  std::string text = caption_of(before) + " -> " + caption_of(after);
  record("history add " + text);
  history_text_.push_back(std::move(text));
  // A step taken after going back drops the places ahead; its start is
  // kept unless it is where the user already stands.
  places_.resize(static_cast<size_t>(place_ + 1));
  // With places A, B, C and the user back at B, a step from B to D cuts C, does not add B again
  // and leaves A, B, D with place_ at 2.
  if (before && (places_.empty() || !places_.back()->IsEqual(before))) places_.push_back(before);
  if (after) places_.push_back(after);
  place_ = static_cast<int>(places_.size()) - 1;
  history_.emplace_back(std::move(before), std::move(after));
}

bool FakeIde::HistoryGo(int by) {
  const char* name = by < 0 ? "back" : "forward";
  const int to = place_ + by;
  if (to < 0 || to >= static_cast<int>(places_.size())) {
    record(std::string("history ") + name + " none");
    return false;
  }
  // Moved before Execute, which may jump and so call back here. The item below holds its own
  // reference, as such a call could also remove it from places_.
  place_ = to;
  std::shared_ptr<IOTAHistoryItem> item = places_[static_cast<size_t>(to)];
  record(std::string("history ") + name + " " + item->GetItemCaption());
  item->Execute();
  return true;
}

// Empties the item's side of a step but keeps the step itself, while places_ loses the entry
// altogether.
void FakeIde::HistoryRemoveItem(const std::shared_ptr<IOTAHistoryItem>& item) {
  bool found = false;
  for (auto& [before, after] : history_) {
    if (before == item) before.reset(), found = true;
    if (after == item) after.reset(), found = true;
  }
  // From the end down, so an erase does not shift the entries still to come. Removing B from A, B,
  // C with place_ at 2 makes it 1, which is still C.
  for (size_t i = places_.size(); i-- > 0;)
    if (places_[i] == item) {
      places_.erase(places_.begin() + static_cast<std::ptrdiff_t>(i));
      if (static_cast<int>(i) <= place_) --place_;
    }
  // The first place was removed while current; the new first one takes over.
  if (place_ < 0 && !places_.empty()) place_ = 0;
  if (found) record("history remove " + caption_of(item));
}

void FakeIde::DropHistory() {
  // The members are emptied before the items are told, so an item that calls HistoryRemoveItem
  // from Destroyed finds nothing and does not disturb the loop.
  auto steps = std::move(history_);
  history_.clear();
  history_text_.clear();
  places_.clear();
  place_ = -1;
  for (auto& [before, after] : steps) {
    if (before) before->Destroyed();
    if (after) after->Destroyed();
  }
}

void FakeIde::CloseEditor(std::string_view file_name) {
  auto it = std::find_if(editors_.begin(), editors_.end(), [&](const auto& e) { return e->GetFileName() == file_name; });
  if (it == editors_.end()) return;
  // Keeps the editor alive after the erase. It leaves the list before its notifiers hear of it, so
  // a lookup from one of them no longer finds it.
  std::shared_ptr<SourceEditor> editor = *it;
  editors_.erase(it);
  if (current_ == editor) current_ = editors_.empty() ? nullptr : editors_.back();
  record("editor close " + std::string(file_name));
  editor->Close();
}

size_t FakeIde::notifier_count(std::string_view file_name) const {
  for (const auto& e : editors_)
    if (e->GetFileName() == file_name) return e->notifier_count();
  return 0;
}

std::shared_ptr<FakeIde::Project> FakeIde::find_project(std::string_view file_name) const {
  if (group_)
    for (const auto& p : group_->projects())
      if (SameText(p->GetFileName(), file_name)) return p;
  return nullptr;
}

// An active name that matches no project leaves the group without an active one. Nothing is
// recorded and no notifier is told.
void FakeIde::set_project_group(std::string file, std::vector<ProjectSetup> projects, std::string active) {
  std::vector<std::shared_ptr<Project>> made;
  std::shared_ptr<Project> active_project;
  for (auto& setup : projects) {
    made.push_back(std::make_shared<Project>(std::move(setup)));
    if (SameText(made.back()->GetFileName(), active)) active_project = made.back();
  }
  group_ = std::make_shared<Group>(std::move(file), std::move(made), std::move(active_project));
}

std::shared_ptr<IOTAProjectGroup> FakeIde::ProjectGroup() { return group_; }

// The project manager form, with a tree that can take the focus and a popup list of projects. The
// list is built when it pops up, so it shows the group of that moment.
class FakeIde::ProjectManager final : public IdeForm {
public:
  explicit ProjectManager(FakeIde& ide)
      : ide_(ide), tree_(std::make_shared<Tree>(ide)), projects_list_(std::make_shared<MenuItem>()) {
    projects_list_->name = "PopupProjectsList";
    projects_list_->on_popup = [this] { fill(); };
  }
  bool IsDockable() override { return true; }
  void ShowDockable(bool) override { ide_.record("form ProjectManagerForm show"); }
  void Show() override { ide_.record("form ProjectManagerForm show"); }
  std::shared_ptr<WinControl> FindControl(std::string_view name) override {
    return SameText(name, "ProjectTree2") ? tree_ : nullptr;
  }
  std::shared_ptr<MenuItem> FindPopupMenu(std::string_view name) override {
    return SameText(name, "PopupProjectsList") ? projects_list_ : nullptr;
  }

private:
  class Tree final : public WinControl {
  public:
    explicit Tree(FakeIde& ide) : ide_(ide) {}
    bool Visible() override { return true; }
    bool CanFocus() override { return true; }
    void SetFocus() override { ide_.record("form ProjectManagerForm focus ProjectTree2"); }

  private:
    FakeIde& ide_;
  };

  // The IDE fills the list when it pops up.
  void fill() {
    ide_.record("form ProjectManagerForm popup PopupProjectsList");
    while (!projects_list_->items().empty()) projects_list_->Remove(projects_list_->items().back().get());
    if (!ide_.group_) return;
    for (const auto& project : ide_.group_->projects()) {
      auto item = std::make_shared<MenuItem>();
      const std::string file = project->GetFileName();
      const size_t folder = file.find_last_of("/\\");
      // The file name after its last slash or backslash, with & as the menu's access key mark:
      // C:\p\App.dproj gives &App.dproj.
      item->caption = "&" + file.substr(folder == std::string::npos ? 0 : folder + 1);
      // Weak, so an old menu item neither keeps a project alive nor acts once the project is gone.
      item->on_click = [this, weak = std::weak_ptr<Project>(project)] {
        if (auto p = weak.lock()) ide_.activate_project(p);
      };
      projects_list_->Add(std::move(item));
    }
  }

  FakeIde& ide_;
  std::shared_ptr<Tree> tree_;
  std::shared_ptr<MenuItem> projects_list_;
};

std::shared_ptr<IdeForm> FakeIde::FindForm(std::string_view name) {
  return SameText(name, "ProjectManagerForm") ? project_manager_ : nullptr;
}

void FakeIde::set_project_manager(bool offered) {
  project_manager_ = offered ? std::make_shared<ProjectManager>(*this) : nullptr;
}

void FakeIde::activate_project(const std::shared_ptr<Project>& project) {
  record("project activate " + project->GetFileName());
  if (!group_) return;
  // Before the notice, so a notifier that asks for the active project gets the new one.
  group_->set_active(project);
  FileNotify(TOTAFileNotification::ofnActiveProjectChanged, project->GetFileName());
}

bool FakeIde::OpenProjectGroupFile(std::string_view file_name) {
  record("project open " + std::string(file_name));
  return true;
}

void FakeIde::set_form_name(std::string file_name, std::string form_name) {
  // One entry per file: the old one goes first, and an empty form name just removes it.
  std::erase_if(form_names_, [&](const auto& entry) { return SameText(entry.first, file_name); });
  if (!form_name.empty()) form_names_.emplace_back(std::move(file_name), std::move(form_name));
}

// Projects come first, then open editors. A project's main source is left out of the second part,
// because its ProjectModule already stands for it.
std::vector<std::shared_ptr<IOTAModule>> FakeIde::Modules() {
  std::vector<std::shared_ptr<IOTAModule>> modules;
  if (group_)
    for (const auto& p : group_->projects()) modules.push_back(std::make_shared<ProjectModule>(*this, p));
  for (const auto& e : editors_) {
    bool main_source = false;
    if (group_)
      for (const auto& p : group_->projects()) main_source |= SameText(p->MainSourceFileName(), e->GetFileName());
    if (!main_source) modules.push_back(std::make_shared<Module>(e));
  }
  return modules;
}

int FakeIde::AddIdeNotifier(std::shared_ptr<IOTAIDENotifier> notifier) {
  int index = next_index_++;
  record("ide-notifier add " + std::to_string(index));
  ide_notifiers_[index] = std::move(notifier);
  return index;
}

void FakeIde::RemoveIdeNotifier(int index) {
  if (ide_notifiers_.erase(index)) record("ide-notifier remove " + std::to_string(index));
}

void FakeIde::FileNotify(TOTAFileNotification code, const std::string& file_name) {
  // Copied, so a notifier may remove itself or others while the round runs.
  std::vector<std::shared_ptr<IOTAIDENotifier>> told;
  for (auto& [index, n] : ide_notifiers_) told.push_back(n);
  bool cancel = false;
  for (auto& n : told) n->FileNotification(code, file_name, cancel);
}

// Sends the opening notice before the editor exists and the opened one after. A file already open
// gets both notices too and keeps its text; it does not become current.
std::shared_ptr<IOTASourceEditor> FakeIde::UserOpenFile(std::string file_name) {
  FileNotify(TOTAFileNotification::ofnFileOpening, file_name);
  std::shared_ptr<IOTASourceEditor> editor = find_editor(file_name);
  if (!editor) editor = OpenEditor(file_name);
  FileNotify(TOTAFileNotification::ofnFileOpened, file_name);
  return editor;
}

bool FakeIde::EditFile(std::string_view file_name, std::string text) {
  auto editor = find_editor(file_name);
  if (!editor) return false;
  record("editor edit " + editor->GetFileName());
  // Text, time and flag are set before the notifiers hear of it, so they can read the new state.
  editor->buffer()->set_text(std::move(text), unix_time_);
  editor->buffer()->modified = true;
  editor->modified();
  return true;
}

}  // namespace ide
