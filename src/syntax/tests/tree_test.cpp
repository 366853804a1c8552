/*
 * Checks the builder of the flat syntax tree by feeding it node and token calls and comparing the
 * entries that come out. Small trees are written out by hand, and misuse must stop with a given
 * message. Longer operator chains go through ChainDriver twice, once into TreeBuilder and once
 * into the plain InsertingBuilder, and both lists must agree. One very long chain guards the
 * running time, and the last tests cover entry comparison and the numbering of node kinds.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/tree.h"
#include "utils/panic_testing.h"

namespace syntax {
namespace {

using lexer::TokenKind;
using source::SourcePos;

// Holds the entry fields that the expected trees spell out. Payload and token length are left out,
// so a test that depends on them has to look at the entry itself or call tree_entries_eq. The node
// flag is needed because node and token kinds are separate enums whose numbers can coincide.
struct Shape {
  bool node;
  int kind;
  std::uint32_t parent;
  std::uint32_t span;  // subtree length or position
  friend bool operator==(const Shape&, const Shape&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Shape& s) {
    return os << (s.node ? "node " : "token ") << s.kind << " parent " << s.parent << " span "
              << s.span;
  }
};

std::vector<Shape> shape(std::span<const TreeEntry> entries) {
  std::vector<Shape> out;
  for (const TreeEntry& e : entries) out.push_back({e.is_node(), e.kind, e.parent_distance, e.span});
  return out;
}

constexpr int kIdent = static_cast<int>(TokenKind::Ident);
constexpr int kSemi = static_cast<int>(TokenKind::Semicolon);
constexpr int kWs = static_cast<int>(TokenKind::Whitespace);

TEST(TreeBuilder, NodesTokensAndParentDistances) {
  TreeBuilder b;
  b.add_token(TokenKind::Whitespace, 0, SourcePos{1}, 2);  // trivia before the first node
  // The checkpoint is the number of entries so far, so after one token it is 1, the index that the
  // next node gets.
  EXPECT_EQ(b.checkpoint(), 1u);
  b.start_node(NodeKind::VarSection);
  b.start_node(NodeKind::VarDeclaration);
  b.add_token(TokenKind::Ident, 0, SourcePos{3}, 1);
  b.add_token(TokenKind::Semicolon, 0, SourcePos{4}, 1);
  b.finish_node();
  b.finish_node();
  EXPECT_EQ(b.open_nodes(), 0u);
  std::vector<TreeEntry> tree = std::move(b).finish_tree();
  // The first two entries have distance 0 because no node was open when they were added. The
  // declaration at index 2 covers entries 2 to 4, hence length 3, and the semicolon at index 4
  // lies 2 after it. For tokens the last number is the source position.
  EXPECT_EQ(shape(tree), (std::vector<Shape>{{false, kWs, 0, 1},
                                             {true, 26, 0, 4},
                                             {true, 39, 1, 3},
                                             {false, kIdent, 1, 3},
                                             {false, kSemi, 2, 4}}));
  EXPECT_EQ(tree[3].length(), 1u);
  EXPECT_EQ(tree[0].position(), SourcePos{1});
}

TEST(TreeBuilder, WrapAFinishedNodeInsideAnOpenOne) {
  TreeBuilder b;
  b.start_node(NodeKind::CompoundStatement);  // 0
  b.add_token(TokenKind::Begin, 0, SourcePos{1}, 5);
  b.add_token(TokenKind::Whitespace, 0, SourcePos{6}, 1);
  b.start_node(NodeKind::Name);  // 3
  b.add_token(TokenKind::Ident, 0, SourcePos{7}, 1);
  b.finish_node();
  b.start_node(NodeKind::AssignmentStatement);  // 5
  b.start_node(NodeKind::Name);  // 6
  b.add_token(TokenKind::Ident, 0, SourcePos{9}, 1);
  b.finish_node();
  b.start_node(NodeKind::Name);  // 8, not yet touched; wrap 6 needs 6.. to be its subtree
  b.add_token(TokenKind::Ident, 0, SourcePos{11}, 1);
  b.finish_node();
  b.finish_node();  // 5 closed with length 5

  // Wrap the finished node of length 5 at index 5 inside the open node at 0.
  b.start_node_at(5, NodeKind::BinaryExpression);
  b.add_token(TokenKind::Semicolon, 0, SourcePos{12}, 1);
  b.finish_node();
  b.finish_node();
  std::vector<TreeEntry> tree = std::move(b).finish_tree();
  ASSERT_EQ(tree.size(), 12u);
  // The wrap takes index 5 and moves the old entries 5 to 9 up to 6 to 10; the semicolon then
  // lands at 11, so the new node spans 5 to 11, length 7. Inside the wrapped subtree parents and
  // children move together, so their distances hold: the name now at 9 is still 3 after the
  // assignment at 6.
  EXPECT_EQ(shape(tree)[5], (Shape{true, 137, 5, 7}));   // new node, parent 0
  EXPECT_EQ(shape(tree)[6], (Shape{true, 149, 1, 5}));   // wrapped node keeps its length
  EXPECT_EQ(shape(tree)[7], (Shape{true, 127, 1, 2}));   // inner distances unchanged
  EXPECT_EQ(shape(tree)[9], (Shape{true, 127, 3, 2}));
  EXPECT_EQ(shape(tree)[11], (Shape{false, kSemi, 6, 12}));
  EXPECT_EQ(shape(tree)[0], (Shape{true, 165, 0, 12}));
}

TEST(TreeBuilder, WrapLengthThreeAtFiveInsideNodeAtTwo) {
  TreeBuilder b;
  b.add_token(TokenKind::Whitespace, 0, SourcePos{1}, 1);  // 0
  b.add_token(TokenKind::Whitespace, 0, SourcePos{2}, 1);  // 1
  b.start_node(NodeKind::ExpressionStatement);             // 2
  b.add_token(TokenKind::Ident, 0, SourcePos{3}, 1);       // 3
  b.add_token(TokenKind::Whitespace, 0, SourcePos{4}, 1);  // 4
  b.start_node(NodeKind::CallExpression);                  // 5
  b.add_token(TokenKind::Ident, 0, SourcePos{5}, 1);
  b.add_token(TokenKind::Ident, 0, SourcePos{6}, 1);
  b.finish_node();
  b.start_node_at(5, NodeKind::MemberAccess);
  // The new node is still open, so its span is 0, and its parent is the statement at 2. Reading
  // entries() here moves the waiting wrap into the main list, and finish_node below must find it
  // there. It closes with 9 entries in all, which gives 9 - 5 = 4.
  EXPECT_EQ(shape(b.entries())[5], (Shape{true, 138, 3, 0}));
  EXPECT_EQ(shape(b.entries())[6], (Shape{true, 141, 1, 3}));
  b.finish_node();
  EXPECT_EQ(b.entries()[5].subtree_length(), 4u);
  b.finish_node();
  EXPECT_EQ(b.entries()[2].subtree_length(), 7u);
}

TEST(TreeBuilder, ReKindAndFinishAt) {
  TreeBuilder b;
  b.start_node(NodeKind::None);  // 0
  b.start_node(NodeKind::None);  // 1, stays None
  b.add_token(TokenKind::Ident, 0, SourcePos{1}, 1);
  b.add_token(TokenKind::Ident, 0, SourcePos{2}, 1);
  // An end of 3 gives node 1 the length 3 - 1 = 2, which leaves the token at index 3 outside its
  // subtree.
  b.finish_node_at(3);  // only the length is set; parent links stay as added
  // A node may get its kind while it is still open; the only condition is that its kind is None so
  // far.
  b.set_node_kind(0, NodeKind::TypeDeclaration);
  b.finish_node();
  std::vector<TreeEntry> tree = std::move(b).finish_tree();
  EXPECT_EQ(shape(tree), (std::vector<Shape>{{true, 36, 0, 4},
                                             {true, 0, 1, 2},
                                             {false, kIdent, 1, 1},
                                             {false, kIdent, 2, 2}}));
}

TEST(TreeBuilder, TruncateDropsEntriesAndNodesOpenedAfterTheCheckpoint) {
  TreeBuilder b;
  b.start_node(NodeKind::CompoundStatement);  // 0, stays open
  b.add_token(TokenKind::Begin, 0, SourcePos{1}, 5);
  std::uint32_t cp = b.checkpoint();
  b.add_token(TokenKind::Whitespace, 0, SourcePos{6}, 1);
  b.start_node(NodeKind::Name);  // opened after the checkpoint
  b.add_token(TokenKind::Ident, 0, SourcePos{7}, 1);
  // Cuts the list back to 2 entries and forgets the open Name at index 3, while the compound
  // statement at 0 stays open. The End token added next therefore lands at index 2 with distance
  // 2.
  b.truncate(cp);
  EXPECT_EQ(b.checkpoint(), cp);
  EXPECT_EQ(b.open_nodes(), 1u);
  // The builder goes on as if the dropped entries had never been added.
  b.add_token(TokenKind::End, 0, SourcePos{7}, 3);
  b.finish_node();
  std::vector<TreeEntry> tree = std::move(b).finish_tree();
  EXPECT_EQ(shape(tree), (std::vector<Shape>{{true, static_cast<int>(NodeKind::CompoundStatement), 0, 3},
                                             {false, static_cast<int>(TokenKind::Begin), 1, 1},
                                             {false, static_cast<int>(TokenKind::End), 2, 7}}));
  TreeBuilder c;
  EXPECT_PANIC(c.truncate(1), "truncate past the end of the tree");
}

TEST(TreeBuilder, MisuseStops) {
  {
    TreeBuilder b;
    EXPECT_PANIC(b.finish_node(), "finish_node called without start_node");
    EXPECT_PANIC(b.finish_node_at(0), "finish_node_at called without start_node");
  }
  {
    TreeBuilder b;
    // The builder now holds a node at 0 and a token at 1, so 2 is the first index past the end.
    // The builder makes its checks before it changes anything, so the node stays open and without
    // a length through all the calls below.
    b.start_node(NodeKind::Name);
    b.add_token(TokenKind::Ident, 0, SourcePos{1}, 1);
    EXPECT_PANIC(b.set_node_kind(1, NodeKind::Name), "set_node_kind on a token entry");
    EXPECT_PANIC(b.set_node_kind(0, NodeKind::Literal), "set_node_kind on a node that has a kind");
    EXPECT_PANIC(b.set_node_kind(9, NodeKind::Literal), "set_node_kind past the end of the tree");
    EXPECT_PANIC(b.start_node_at(1, NodeKind::Literal), "start_node_at on a token entry");
    EXPECT_PANIC(b.start_node_at(0, NodeKind::Literal),
                 "start_node_at with an open node at or after the index");
    EXPECT_PANIC(b.start_node_at(2, NodeKind::Literal), "start_node_at past the end of the tree");
    // With two entries in the list, the node at 0 can only end at 1 or 2. An end of 0 would not
    // even cover the node itself, and 3 lies beyond the list; close() refuses both in the same
    // check.
    EXPECT_PANIC(b.finish_node_at(0), "subtree length would be 0");
    EXPECT_PANIC(b.finish_node_at(3), "subtree length would be 0");
    EXPECT_PANIC(std::move(b).finish_tree(), "finish_tree called with open nodes");
  }
  {
    // A node whose length was already set cannot be closed again, even when
    // a wrap put it back on the open stack's path.
    TreeBuilder b;
    b.start_node(NodeKind::Name);
    b.finish_node_at(1);
    EXPECT_EQ(b.open_nodes(), 0u);
  }
}

// The builder's operations done the direct way: each wrap is inserted into
// the list at once. What the builder ends with must match it entry for entry.
class InsertingBuilder {
 public:
  std::uint32_t checkpoint() const { return static_cast<std::uint32_t>(entries_.size()); }
  void start_node(NodeKind kind) {
    entries_.push_back(TreeEntry::node(kind, distance(checkpoint())));
    // The entry is already in the list, so its index is one below the checkpoint. The distance
    // above must be taken before this push, or the node would be measured from itself instead of
    // from its parent.
    open_.push_back(checkpoint() - 1);
  }
  void add_token(TokenKind kind, std::uint8_t payload, SourcePos position, std::uint32_t length) {
    entries_.push_back(TreeEntry::token(kind, payload, distance(checkpoint()), position, length));
  }
  void finish_node() {
    entries_[open_.back()].span = checkpoint() - open_.back();
    open_.pop_back();
  }
  // The insertion shifts the whole subtree by one, so links inside it stay right and only the
  // wrapped node needs a new one, to the entry now just before it. Nothing after the subtree is
  // adjusted, so the subtree must run to the end of the list, and open nodes must lie before the
  // index for their stored indices to stay valid.
  void start_node_at(std::uint32_t index, NodeKind kind) {
    entries_[index].parent_distance = 1;
    entries_.insert(entries_.begin() + index, TreeEntry::node(kind, distance(index)));
    open_.push_back(index);
  }
  void set_node_kind(std::uint32_t index, NodeKind kind) { entries_[index].kind = static_cast<std::uint8_t>(kind); }
  void truncate(std::uint32_t checkpoint) {
    entries_.resize(checkpoint);
    while (!open_.empty() && open_.back() >= checkpoint) open_.pop_back();
  }
  std::span<const TreeEntry> entries() const { return entries_; }

 private:
  std::uint32_t distance(std::uint32_t index) const {
    return open_.empty() ? 0 : index - open_.back();
  }
  std::vector<TreeEntry> entries_;
  std::vector<std::uint32_t> open_;
};

// Drives a builder over an expression as the parser does: letters are names,
// "+" a binary operator (left-deep), "^" a dereference, "(...)" after an
// operand a call with ","-separated arguments, "(" at an operand's start a
// parenthesised expression, "." a member access, "!" reads the entries
// mid-build, "?" opens a name as None and gives it its kind when closed, and
// in a call's arguments "#" truncates to the checkpoint taken at "@".
template <class Builder>
class ChainDriver {
 public:
  ChainDriver(Builder& b, std::string_view text) : b_(b), text_(text) {}

  // Every "+" wraps at the same start, because each wrap takes over that index. In "a+b+c" with a
  // at index 1, the first sum takes 1 and moves a to 2, then the second sum takes 1 and holds the
  // first. A right operand has its own start, so a postfix sign after it wraps that operand alone.
  void expression() {
    std::uint32_t start = operand();
    while (peek() == '+') {
      b_.start_node_at(start, NodeKind::BinaryExpression);
      token(TokenKind::Plus);
      operand();
      b_.finish_node();
    }
  }

 private:
  // Returns the index where the operand begins. It stays valid through any number of postfix
  // steps, since each step wraps at that index and encloses the earlier ones: "a.b^" becomes a
  // dereference that holds a member access.
  std::uint32_t operand() {
    std::uint32_t start = b_.checkpoint();
    if (peek() == '(') {
      b_.start_node(NodeKind::ParenthesizedExpression);
      token(TokenKind::OpenParen);
      expression();
      token(TokenKind::CloseParen);
      b_.finish_node();
    } else {
      name();
    }
    while (true) {
      switch (peek()) {
        case '^':
          b_.start_node_at(start, NodeKind::DereferenceExpression);
          token(TokenKind::Caret);
          b_.finish_node();
          break;
        case '.':
          b_.start_node_at(start, NodeKind::MemberAccess);
          token(TokenKind::Dot);
          name();
          b_.finish_node();
          break;
        case '(':
          b_.start_node_at(start, NodeKind::CallExpression);
          token(TokenKind::OpenParen);
          while (peek() != ')') {
            if (peek() == '@') {
              // There is one saved checkpoint, so an "@" inside another "@...#" stretch would
              // overwrite it; the cases do not nest them.
              saved_ = b_.checkpoint();
              ++pos_;
            }
            expression();
            // After a truncation the loop goes on with the text that follows, so in "(@c+d^^.e#f)"
            // only f remains as an argument.
            if (peek() == '#') {
              b_.truncate(saved_);
              ++pos_;
            }
            if (peek() == ',') token(TokenKind::Comma);
          }
          token(TokenKind::CloseParen);
          b_.finish_node();
          break;
        // With TreeBuilder this read empties the waiting runs, so the next wrap at the same start
        // finds a plain entry and begins a new run.
        case '!':
          (void)b_.entries();
          ++pos_;
          break;
        default: return start;
      }
    }
  }
  void name() {
    bool rekind = peek() == '?';
    if (rekind) ++pos_;
    // The index is taken before the node is added, so that set_node_kind can reach the node after
    // it is closed.
    std::uint32_t start = b_.checkpoint();
    b_.start_node(rekind ? NodeKind::None : NodeKind::Name);
    token(TokenKind::Ident);
    b_.finish_node();
    if (rekind) b_.set_node_kind(start, NodeKind::Name);
  }
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void token(TokenKind kind) {
    // The offset plus one serves as position, and every token is one character long. After a
    // truncation positions keep rising, as pos_ is not set back.
    b_.add_token(kind, 0, SourcePos{static_cast<std::uint32_t>(pos_ + 1)}, 1);
    ++pos_;
  }

  Builder& b_;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint32_t saved_ = 0;
};

template <class Builder>
std::vector<TreeEntry> build_chain(std::string_view text) {
  Builder b;
  b.start_node(NodeKind::ExpressionStatement);
  ChainDriver<Builder>(b, text).expression();
  b.finish_node();
  // Both calls refer to the same storage: the first settles what a TreeBuilder still holds back,
  // so the second moves nothing. The entries are copied because the spans point into the local
  // builder.
  return {b.entries().begin(), b.entries().end()};
}

TEST(TreeBuilder, ChainsOfWrapsGiveTheTreeOfInsertingEachWrapInPlace) {
  const std::string long_sum = [] {
    std::string s = "a";
    // Every third operand is a call whose arguments contain wraps of their own, so inner runs
    // begin and are settled while the outer chain of 200 sums keeps growing.
    for (int i = 0; i < 200; ++i) s += i % 3 ? "+b" : "+c(d^,e.f)";
    return s;
  }();
  const std::string_view cases[] = {
      "a",
      "a+b",
      "a+b+c+d",
      "a^^^",
      "a.b.c^.d",
      "a(b)(c)",
      "a+b^+c(d)+e.f",
      "a(b+c+d,e^^)^.f+g",
      "(a+b)+(c+d^)^",
      "((a+b^)^+c)(d)",
      "a+b.c(d+e(f^+g))^.h+i",
      "a+b!+c^!^+d(e!,f)",
      "?a.?b+?c^",
      "a+b(@c+d^^.e#f)+g",
      "a(@b!+c#,d^)^+e",
      long_sum,
  };
  for (std::string_view text : cases) {
    std::vector<TreeEntry> got = build_chain<TreeBuilder>(text);
    std::vector<TreeEntry> want = build_chain<InsertingBuilder>(text);
    // This comparison also covers token lengths and payloads, which the shapes below leave out;
    // the shapes print the entries when they differ.
    EXPECT_TRUE(tree_entries_eq(got, want)) << text;
    EXPECT_EQ(shape(got), shape(want)) << text;
  }
}

TEST(TreeBuilderSlow, ALongChainIsBuiltWithoutShiftingItsSubtreeAtEveryStep) {
  // 1.5M wraps, each around all before it: shifting the subtree at every
  // step would move some 3.6 * 10^13 bytes, minutes past the test timeout.
  constexpr std::uint32_t kSteps = 1500000;
  TreeBuilder b;
  b.start_node(NodeKind::ExpressionStatement);
  b.start_node(NodeKind::Name);
  b.add_token(TokenKind::Ident, 0, SourcePos{1}, 1);
  b.finish_node();
  for (std::uint32_t i = 0; i < kSteps; ++i) {
    b.start_node_at(1, i % 2 ? NodeKind::DereferenceExpression : NodeKind::BinaryExpression);
    b.add_token(TokenKind::Caret, 0, SourcePos{i + 2}, 1);
    b.finish_node();
  }
  b.finish_node();
  std::vector<TreeEntry> tree = std::move(b).finish_tree();
  // Statement, name and identifier make 3 entries, and each step adds a wrap and a caret. The
  // wraps take indices 1 to kSteps, outermost first, and the name follows at kSteps + 1.
  ASSERT_EQ(tree.size(), 3 + 2 * std::size_t(kSteps));
  // The outermost wrap holds everything after the statement node; the
  // innermost wraps the name, and each step's token is its wrap's last child.
  EXPECT_EQ(tree[1].subtree_length(), tree.size() - 1);
  // The first wrap made ends up deepest and holds four entries: itself, the name, the identifier
  // and its caret.
  EXPECT_EQ(tree[kSteps].subtree_length(), 4u);
  EXPECT_EQ(tree[kSteps + 1].node_kind(), NodeKind::Name);
  for (std::uint32_t i = 1; i <= kSteps; ++i) {
    ASSERT_EQ(tree[i].parent_distance, 1u) << i;
    const TreeEntry& last = tree[tree.size() - i];
    // The i-th caret from the end belongs to the wrap at index i. It sits at tree.size() - i, so
    // its distance is tree.size() - 2 * i. For i = 1 this is the caret of the last step, at
    // position kSteps + 1.
    ASSERT_EQ(last.position().value, kSteps + 2 - i) << i;
    ASSERT_EQ(last.parent_distance, tree.size() - 2 * i) << i;
  }
}

TEST(TreeEntriesEq, PayloadCountsOnlyWhereItCarriesMeaning) {
  auto tree = [](TokenKind kind, std::uint8_t payload) {
    TreeBuilder b;
    b.start_node(NodeKind::Literal);
    b.add_token(kind, payload, SourcePos{1}, 1);
    b.finish_node();
    return std::move(b).finish_tree();
  };
  EXPECT_TRUE(tree_entries_eq(tree(TokenKind::Semicolon, 0), tree(TokenKind::Semicolon, 7)));
  EXPECT_FALSE(tree_entries_eq(tree(TokenKind::StringLiteral, 0x80),
                               tree(TokenKind::StringLiteral, 0)));
  for (TokenKind k : {TokenKind::EndOfLine, TokenKind::BlockComment, TokenKind::CompilerDirective,
                      TokenKind::Directive}) {
    EXPECT_FALSE(tree_entries_eq(tree(k, 1), tree(k, 2))) << lexer::token_kind_name(k);
    EXPECT_TRUE(tree_entries_eq(tree(k, 1), tree(k, 1))) << lexer::token_kind_name(k);
  }
  EXPECT_FALSE(tree_entries_eq(tree(TokenKind::Ident, 0), tree(TokenKind::EscapedIdent, 0)));

  // Entry 0 is the literal node and entry 1 its token. Each copy below differs from the base in
  // one field, so a failed check points to the field that the comparison misses.
  std::vector<TreeEntry> base = tree(TokenKind::Ident, 0);
  std::vector<TreeEntry> moved = base;
  moved[1].span = 2;  // position
  EXPECT_FALSE(tree_entries_eq(base, moved));
  std::vector<TreeEntry> longer = base;
  longer[1].token_length = 2;
  EXPECT_FALSE(tree_entries_eq(base, longer));
  std::vector<TreeEntry> rekinded = base;
  rekinded[0].kind = static_cast<std::uint8_t>(NodeKind::Name);
  EXPECT_FALSE(tree_entries_eq(base, rekinded));
  std::vector<TreeEntry> reparented = base;
  reparented[1].parent_distance = 0;
  EXPECT_FALSE(tree_entries_eq(base, reparented));
  EXPECT_FALSE(tree_entries_eq(base, std::span(base).first(1)));
  EXPECT_TRUE(tree_entries_eq({}, {}));
}

TEST(NodeKinds, NumbersAndNames) {
  EXPECT_EQ(static_cast<int>(NodeKind::UnitFile), 1);
  EXPECT_EQ(static_cast<int>(NodeKind::DanglingPrefix), 179);
  EXPECT_EQ(static_cast<int>(NodeKind::MissingExpression), 181);
  EXPECT_EQ(node_kind_name(NodeKind::FinallySection), "FinallySection");
  // These are the gaps in the numbers 0 to 181. There are 37 of them, so 182 - 37 = 145 numbers
  // must have a name. The loop below goes through all values of a one-byte kind, so a name above
  // 181 would also change the count.
  const int kUnused[] = {7,  9,  22, 30, 34, 41, 46,  48,  52,  65,  72,  73,  78,
                         82, 83, 85, 92, 94, 95, 97,  98,  99,  100, 101, 103, 112,
                         115, 120, 142, 144, 145, 146, 169, 170, 174, 175, 177};
  int named = 0;
  for (int n = 0; n < 256; ++n) named += !node_kind_name(static_cast<NodeKind>(n)).empty();
  EXPECT_EQ(named, 182 - int(std::size(kUnused)));
  for (int n : kUnused) EXPECT_EQ(node_kind_name(static_cast<NodeKind>(n)), "") << n;
}

}  // namespace
}  // namespace syntax
