/*
 * Runs records declared with HALVIK_JSON_RECORD through TJsonSerializer in both directions, then
 * drives TJsonWriter by hand to pin down its states. Sample mixes scalars, an enum, an optional,
 * nested vectors and a TValue, while WithPointer holds a kind that must be refused. The
 * serializer's constructor argument picks the naming rule: 1 turns Name into name, whereas 0 and 2
 * keep the declared spelling. Output is compared as exact text, so member order and spacing count
 * too.
 */
#include "foundation/json_serialization.h"

#include <gtest/gtest.h>

namespace halvik {
namespace {

enum class Colour : uint8_t { Red, Green, Blue };
// The list follows the order of the enumerators, so a name's position equals its value: Blue is at
// 2.
std::vector<std::string_view> JsonEnumNames(Colour) { return {"Red", "Green", "Blue"}; }

struct Inner {
  int32_t Count = 0;
  HALVIK_JSON_RECORD(Inner, JsonField("Count", &Self::Count))
};

// Filled by position in the tests and written in the order of the JsonField list, so moving a
// member affects the initialiser, the expected texts and the contract indexes.
struct Sample {
  std::string Name;
  int64_t Big = 0;
  bool Flag = false;
  Colour Shade = Colour::Red;
  std::optional<Inner> Maybe;
  std::vector<std::vector<int32_t>> Grid;
  TValue Extra;
  std::string Renamed;
  HALVIK_JSON_RECORD(Sample, JsonField("Name", &Self::Name), JsonField("Big", &Self::Big),
                     JsonField("Flag", &Self::Flag), JsonField("Shade", &Self::Shade),
                     JsonField("Maybe", &Self::Maybe), JsonField("Grid", &Self::Grid), JsonField("Extra", &Self::Extra),
                     JsonField("fRenamed", &Self::Renamed, "other"))
};

struct Named {
  Colour Shade = Colour::Red;
  HALVIK_JSON_RECORD(Named, JsonField<TEnumStringConverter<Colour>>("Shade", &Self::Shade))
};

struct WithPointer {
  int* Where = nullptr;
  HALVIK_JSON_RECORD(WithPointer, JsonField("Where", &Self::Where))
};

TEST(JsonSerialization, WritesMembersWithTheNamingRule) {
  TJsonSerializer lower(1);
  // 1LL << 40 is 1099511627776, beyond 32 bits, so a narrowed integer would show. The empty Maybe
  // is written as null, while the empty Extra is left out altogether.
  Sample s{"n", 1LL << 40, true, Colour::Blue, std::nullopt, {{1, 2}, {}, {3}}, {}, "r"};
  EXPECT_EQ(lower.Serialize(s),
            R"({"name":"n","big":1099511627776,"flag":true,"shade":2,"maybe":null,"grid":[[1,2],[],[3]],"other":"r"})");
  TJsonSerializer keep(0);
  s.Maybe = Inner{7};
  s.Extra = TValue::From(Inner{8});
  EXPECT_EQ(keep.Serialize(s),
            R"({"Name":"n","Big":1099511627776,"Flag":true,"Shade":2,"Maybe":{"Count":7},"Grid":[[1,2],[],[3]],)"
            R"("Extra":{"Count":8},"other":"r"})");
  EXPECT_EQ(TJsonSerializer(2).Serialize(Inner{1}), R"({"Count":1})");
  EXPECT_EQ(keep.Serialize(TVoid{}), "{}");
}

TEST(JsonSerialization, EscapesStrings) {
  const struct {
    // A slash is escaped too, and control characters without a short form become a four-digit hex
    // escape in upper case, so byte 0x1f ends in 001F. UTF-8 text passes through.
    std::string text, json;
  } cases[] = {
      {"a/b\r\n\x01", R"("a\/b\r\n\u0001")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\f\x1f", R"("\b\t\f\u001F")"},
      {"é ü", "\"é ü\""},
  };
  TJsonSerializer s;
  for (const auto& c : cases) EXPECT_EQ(s.Serialize(std::vector<std::string>{c.text}), "[" + c.json + "]") << c.json;
}

TEST(JsonSerialization, ReadsMembersIgnoringUnknownOnes) {
  TJsonSerializer s(1);
  // Member lookup is case-sensitive, so NAME counts as unknown and can't overwrite x. The number 1
  // is accepted for a bool, and for the enum it selects Green.
  auto read = s.Deserialize<Sample>(TJsonValue::parse(
      R"({"name":"x","NAME":"case differs","unknown":{"a":1},"big":5,"flag":1,"shade":1,"maybe":{"count":3},)"
      R"("grid":[[4],[5,6]],"other":"o"})"));
  EXPECT_EQ(read.Name, "x");
  EXPECT_EQ(read.Big, 5);
  EXPECT_TRUE(read.Flag);
  EXPECT_EQ(read.Shade, Colour::Green);
  ASSERT_TRUE(read.Maybe);
  EXPECT_EQ(read.Maybe->Count, 3);
  EXPECT_EQ(read.Grid, (std::vector<std::vector<int32_t>>{{4}, {5, 6}}));
  EXPECT_EQ(read.Renamed, "o");

  // Null is accepted for an optional or a vector and leaves it empty; an absent key leaves the
  // member's default.
  auto sparse = s.Deserialize<Sample>(TJsonValue::parse(R"({"maybe":null,"grid":null})"));
  EXPECT_FALSE(sparse.Maybe);
  EXPECT_TRUE(sparse.Grid.empty());
  EXPECT_EQ(sparse.Name, "");
}

TEST(JsonSerialization, ARecordFromNullOrANonObjectIsAnError) {
  TJsonSerializer s(1);
  // The last two inputs are objects, but a member inside has the wrong kind, which fails with the
  // same message.
  for (const char* text : {"null", "[]", "3", R"("x")", R"({"maybe":5})", R"({"name":{}})"}) {
    try {
      s.Deserialize<Sample>(TJsonValue::parse(text));
      ADD_FAILURE() << text;
    } catch (const EJsonSerializationException& e) {
      EXPECT_STREQ(e.what(), "Deserialize error.") << text;
    }
  }
}

TEST(JsonSerialization, EnumStringConverterReadsNames) {
  TJsonSerializer s(1);
  EXPECT_EQ(s.Deserialize<Named>(TJsonValue::parse(R"({"shade":"Blue"})")).Shade, Colour::Blue);
  // An unknown name raises no error. The enum gets 255, a value its uint8_t base can hold but no
  // enumerator uses.
  EXPECT_EQ(static_cast<int>(s.Deserialize<Named>(TJsonValue::parse(R"({"shade":"Mauve"})")).Shade), 255);
}

TEST(JsonSerialization, UnsupportedKindsAreRefused) {
  TJsonSerializer s(1);
  try {
    s.Serialize(WithPointer{});
    ADD_FAILURE();
  } catch (const EJsonSerializationException& e) {
    EXPECT_STREQ(e.what(), "Unsupported type tkPointer");
  }
  try {
    // Reading refuses the pointer with another exception type than writing does, so the two catch
    // clauses can't be merged.
    s.Deserialize<WithPointer>(TJsonValue::parse(R"({"where":1})"));
    ADD_FAILURE();
  } catch (const ENotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Unsupported type kind: tkPointer");
  }
  try {
    s.Resolver().ResolveContract(TypeInfo<int32_t>());
    ADD_FAILURE();
  } catch (const ENotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Error Message");
  }
}

TEST(JsonSerialization, ContractsAreBuiltOnceWithFirstNameWinning) {
  TJsonSerializer s(1);
  const TJsonObjectContract& c = s.Resolver().ResolveContract(TypeInfo<Sample>());
  EXPECT_EQ(&c, &s.Resolver().ResolveContract(TypeInfo<Sample>()));
  ASSERT_EQ(c.Members.size(), 8u);
  EXPECT_EQ(c.Members[7].Name, "other");
  // Lookup keys hold the names after the naming rule and map to positions in Members: Shade is the
  // fourth field, hence 3.
  EXPECT_EQ(c.MemberLookup.at("shade"), 3u);
}

TEST(JsonWriter, RefusesMisplacedActions) {
  const struct {
    // Only the last step of a case may throw. The message names the refused action and the state
    // the writer was in just before it.
    std::function<void(TJsonWriter&)> steps;
    const char* message;
  } cases[] = {
      {[](TJsonWriter& w) { w.WriteEndObject(); }, "Unexpected write action: WriteEndObject. Current state: Initial"},
      {[](TJsonWriter& w) { w.WritePropertyName("a"); },
       "Unexpected write action: WritePropertyName. Current state: Initial"},
      {[](TJsonWriter& w) {
         w.WriteStartObject();
         w.WriteValue(int64_t{1});
       },
       "Unexpected write action: WriteValue. Current state: ObjectStart"},
      {[](TJsonWriter& w) {
         w.WriteStartArray();
         w.WriteEndObject();
       },
       "Unexpected write action: WriteEndObject. Current state: ArrayStart"},
      {[](TJsonWriter& w) {
         w.WriteStartObject();
         w.WritePropertyName("a");
         w.WriteEndObject();
       },
       "Unexpected write action: WriteEndObject. Current state: PropertyName"},
      {[](TJsonWriter& w) { w.WriteValue(true); }, "Unexpected write action: WriteValue. Current state: Initial"},
      {[](TJsonWriter& w) {
         // A writer takes one root value: closing it leads to Finished, where even a new object is
         // refused.
         w.WriteStartObject();
         w.WriteEndObject();
         w.WriteStartObject();
       },
       "Unexpected write action: WriteStartObject. Current state: Finished"},
  };
  for (const auto& c : cases) {
    TJsonWriter w;
    try {
      c.steps(w);
      ADD_FAILURE() << c.message;
    } catch (const EJsonWriterException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(JsonWriter, SeparatesElementsAndMembers) {
  TJsonWriter w;
  w.WriteStartArray();
  w.WriteStartObject();
  w.WritePropertyName("a");
  w.WriteNull();
  w.WritePropertyName("b");
  w.WriteStartArray();
  w.WriteEndArray();
  // Closing a container must restore the state of the one around it, or the comma before 1.5 would
  // be missing.
  w.WriteEndObject();
  w.WriteValue(1.5);
  w.WriteValue(std::string_view("s"));
  w.WriteEndArray();
  EXPECT_EQ(w.Text(), R"([{"a":null,"b":[]},1.5,"s"])");
  EXPECT_EQ(w.State(), TJsonWriter::TState::Finished);
}

TEST(TValue, CastsOnlyToItsOwnType) {
  TValue v = TValue::From(std::vector<int32_t>{1, 2});
  EXPECT_EQ(v.AsType<std::vector<int32_t>>(), (std::vector<int32_t>{1, 2}));
  EXPECT_THROW(v.AsType<std::string>(), EInvalidCast);
  // An empty TValue yields the default of the requested type instead of throwing.
  EXPECT_EQ(TValue().AsType<std::string>(), "");
  // Wrapping a TValue doesn't nest it: the result reports the inner vector type.
  EXPECT_EQ(TValue::From(v).TypeInfo(), v.TypeInfo());
}

}  // namespace
}  // namespace halvik
