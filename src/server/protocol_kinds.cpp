#include "server/protocol_kinds.h"

#include <array>

namespace server::convert {

namespace {

// LSP SymbolKind numbers.
enum LspSymbol : uint8_t {
  kModule = 2, kNamespace = 3, kPackage = 4, kClass = 5, kMethod = 6, kProperty = 7, kField = 8,
  kConstructor = 9, kEnum = 10, kInterface = 11, kFunction = 12, kVariable = 13, kConstant = 14,
  kEnumMember = 22, kStruct = 23, kEvent = 24, kOperator = 25, kTypeParameter = 26,
};

// Indexed by kind code 0..32; codes above give Method.
constexpr std::array<uint8_t, 33> kSymbolKinds = {
    kMethod,         // 0  method, procedure
    kMethod,         // 1  method, function
    kConstructor,    // 2  constructor
    kMethod,         // 3  destructor
    kMethod,         // 4  class procedure
    kMethod,         // 5  class function
    kConstructor,    // 6  class constructor
    kMethod,         // 7  class destructor
    kOperator,       // 8  class operator
    kModule,         // 9  unit or namespace
    kNamespace,      // 10 (not produced)
    kClass,          // 11 class
    kStruct,         // 12 record
    kClass,          // 13 object
    kInterface,      // 14 interface
    kInterface,      // 15 dispinterface
    kClass,          // 16 class helper
    kClass,          // 17 record helper
    kEnum,           // 18 enumeration type
    kEvent,          // 19 procedural type
    kStruct,         // 20 any other type
    kVariable,       // 21 variable, thread variable
    kConstant,       // 22 constant, typed constant
    kConstant,       // 23 resource string
    kFunction,       // 24 routine that is no member
    kEnumMember,     // 25 enumeration member
    kField,          // 26 field
    kMethod,         // 27 (not produced)
    kProperty,       // 28 property
    kEvent,          // 29 (not produced)
    kNamespace,      // 30 label
    kTypeParameter,  // 31 type parameter
    kVariable,       // 32 parameter
};

// LSP CompletionItemKind numbers.
enum LspCompletion : uint8_t {
  cMethod = 2, cFunction = 3, cConstructor = 4, cField = 5, cVariable = 6, cClass = 7, cInterface = 8,
  cModule = 9, cProperty = 10, cEnum = 13, cKeyword = 14, cEnumMember = 20, cConstant = 21,
  cStruct = 22, cEvent = 23, cOperator = 24, cTypeParameter = 25,
};

// Indexed by kind code 0..33; codes above give Method.
constexpr std::array<uint8_t, 34> kCompletionKinds = {
    cMethod,         // 0
    cMethod,         // 1
    cConstructor,    // 2
    cMethod,         // 3
    cMethod,         // 4
    cMethod,         // 5
    cConstructor,    // 6
    cMethod,         // 7
    cOperator,       // 8
    cModule,         // 9  unit
    cModule,         // 10 (not produced)
    cClass,          // 11 class
    cStruct,         // 12 record
    cClass,          // 13 object
    cInterface,      // 14 interface
    cInterface,      // 15 dispinterface
    cClass,          // 16 class helper
    cClass,          // 17 record helper
    cEnum,           // 18 enumeration
    cEvent,          // 19 procedural type
    cStruct,         // 20 other type
    cVariable,       // 21 variable
    cConstant,       // 22 constant
    cConstant,       // 23 resource string
    cFunction,       // 24 plain routine
    cEnumMember,     // 25 enumeration member
    cField,          // 26 field
    cMethod,         // 27 (not produced)
    cProperty,       // 28 property
    cEvent,          // 29 (not produced)
    cModule,         // 30 label
    cTypeParameter,  // 31 type parameter
    cVariable,       // 32 parameter
    cKeyword,        // 33 keyword item
};

}  // namespace

uint32_t to_lsp_symbol_kind(uint8_t entry_kind, uint8_t kind_code) {
  switch (entry_kind) {
    case 1: return kNamespace;
    case 2: return kPackage;
    case 3: return kModule;
    default: break;
  }
  return kind_code < kSymbolKinds.size() ? kSymbolKinds[kind_code] : uint32_t(kMethod);
}

uint32_t to_completion_item_kind(uint8_t kind_code) {
  return kind_code < kCompletionKinds.size() ? kCompletionKinds[kind_code] : uint32_t(cMethod);
}

}  // namespace server::convert
