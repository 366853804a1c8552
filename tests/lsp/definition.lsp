## Go to definition, type definition and containing declaration on a loaded project (utf-8 columns). Requests in order:
## id 3: a uses-clause name: the unit's declaration
## id 4: a type name: the type
## id 5: a type declared in an include file: the include file
## id 6: the implementation heading: the declaration in the class
## id 7: type definition of a variable: its type
## id 8: containing declaration of a method name: the class
## id 9: containing declaration of the class name: the unit
## id 10: a comment: nothing
## id 11: whitespace: nothing
## id 12: a branch that is off: an answer
## id 13: an unterminated comment at the end: an answer
## id 14: inside an include file: an answer
## id 15: line 100000: nothing
## id 16: character 100000: clamped to the line's end
## id 17: line 100000, containing: nothing
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/position/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":4,"character":7}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":7,"character":6}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":9,"character":6}}}
{"jsonrpc":"2.0","id":6,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Shapes.pas"},"position":{"line":17,"character":14}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/typeDefinition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":7,"character":2}}}
{"jsonrpc":"2.0","id":8,"method":"halvik/textDocument/containingDeclaration","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Shapes.pas"},"position":{"line":12,"character":15}}}
{"jsonrpc":"2.0","id":9,"method":"halvik/textDocument/containingDeclaration","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Shapes.pas"},"position":{"line":11,"character":3}}}
{"jsonrpc":"2.0","id":10,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":17,"character":6}}}
{"jsonrpc":"2.0","id":11,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":10,"character":0}}}
{"jsonrpc":"2.0","id":12,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":22,"character":14}}}
{"jsonrpc":"2.0","id":13,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":26,"character":5}}}
{"jsonrpc":"2.0","id":14,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Shapes.inc"},"position":{"line":0,"character":4}}}
{"jsonrpc":"2.0","id":15,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":100000,"character":0}}}
{"jsonrpc":"2.0","id":16,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":4,"character":100000}}}
{"jsonrpc":"2.0","id":17,"method":"halvik/textDocument/containingDeclaration","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":100000,"character":0}}}
#wait 17
{"jsonrpc": "2.0", "id": 18, "method": "shutdown"}
#wait 18
{"jsonrpc":"2.0","method":"exit"}
