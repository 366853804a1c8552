## A class declared forward (TLine = class;) and completed later, on a loaded project (utf-8 columns): every
## request answers at its full declaration as for a class declared once. Requests in order:
## id 3: hover on the full declaration's name
## id 4: definition on the full declaration's name: itself
## id 5: definition on the forward declaration: the full declaration
## id 6: definition on a use between the two: the full declaration
## id 7: prepareTypeHierarchy on the full declaration: the item at the full declaration
## id 8: implementation on the full declaration: the class, then its subclass
## id 9: workspace/symbol "TLine": the class at its full declaration
## id 10: documentSymbol: the class at its full declaration, its method under the heading of its implementations
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/forward/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/forward/Lines.pas"},"position":{"line":11,"character":3}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/forward/Lines.pas"},"position":{"line":11,"character":3}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/forward/Lines.pas"},"position":{"line":7,"character":3}}}
{"jsonrpc":"2.0","id":6,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/forward/Lines.pas"},"position":{"line":9,"character":12}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/prepareTypeHierarchy","params":{"textDocument":{"uri":"file://{dir}/fixtures/forward/Lines.pas"},"position":{"line":11,"character":3}}}
{"jsonrpc":"2.0","id":8,"method":"textDocument/implementation","params":{"textDocument":{"uri":"file://{dir}/fixtures/forward/Lines.pas"},"position":{"line":11,"character":3}}}
{"jsonrpc":"2.0","id":9,"method":"workspace/symbol","params":{"query":"TLine"}}
{"jsonrpc":"2.0","id":10,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures/forward/Lines.pas"}}}
#wait 10
{"jsonrpc": "2.0", "id": 11, "method": "shutdown"}
#wait 11
{"jsonrpc":"2.0","method":"exit"}
