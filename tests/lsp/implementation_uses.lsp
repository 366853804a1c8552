## A member reached through a unit that only the implementation section uses: Main's Run
## declares Shape: TShape, with "uses Shapes" after "implementation". Requests in order:
## id 3: definition on Draw of "Shape.Draw": TShape.Draw's implementation in Shapes
## id 4: hover there: the method's declaration
## id 5: implementation there: TShape.Draw and its two overrides
## id 6: type definition on Shape: TShape's declaration
## id 7: prepareTypeHierarchy on Draw: the method's item
## id 8: completion after "Shape.": TShape's members
## id 9: definition on the type name of "TShape.Create": the type's declaration
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/impluses/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/impluses/Main.pas"},"position":{"line":10,"character":8}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/impluses/Main.pas"},"position":{"line":10,"character":8}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/impluses/Main.pas"},"position":{"line":10,"character":8}}}
{"jsonrpc":"2.0","id":6,"method":"textDocument/typeDefinition","params":{"textDocument":{"uri":"file://{dir}/fixtures/impluses/Main.pas"},"position":{"line":10,"character":3}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/prepareTypeHierarchy","params":{"textDocument":{"uri":"file://{dir}/fixtures/impluses/Main.pas"},"position":{"line":10,"character":8}}}
{"jsonrpc":"2.0","id":8,"method":"textDocument/completion","params":{"textDocument":{"uri":"file://{dir}/fixtures/impluses/Main.pas"},"position":{"line":10,"character":8},"context":{"triggerKind":2,"triggerCharacter":"."}}}
{"jsonrpc":"2.0","id":9,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/impluses/Main.pas"},"position":{"line":11,"character":2}}}
#wait 9
{"jsonrpc": "2.0", "id": 10, "method": "shutdown"}
#wait 10
{"jsonrpc":"2.0","method":"exit"}
