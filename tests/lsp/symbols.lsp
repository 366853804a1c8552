## Document symbols, merged document symbols and workspace symbols on a loaded project (utf-8 columns). Requests in order:
## id 2: workspace/symbol before any project: []
## id 3: documentSymbol of Shapes.pas: classes with the members not shown at an implementation, headings named U+2060 and the container for runs of implementations (TFoo, TBar, TFoo, TOuter.TInner), the include file's constant left out, the closing end last
## id 4: mergedDocumentSymbol of Shapes.pas: the outline as it is, the include file's constant with that file's URI
## id 5: workspace/symbol "TFoo": the class and its methods with containerName, locations at the declarations
## id 6: workspace/symbol "Item": 300 matching routines, exactly 256 answered
## id 7: workspace/symbol "Shapes": the unit, without containerName
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"workspace/symbol","params":{"query":"TFoo"}}
#wait 2
{"jsonrpc":"2.0","id":20,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/symbols/App.dproj"]}}
#wait 3
{"jsonrpc":"2.0","id":3,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures/symbols/Shapes.pas"}}}
{"jsonrpc":"2.0","id":4,"method":"halvik/textDocument/mergedDocumentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures/symbols/Shapes.pas"}}}
{"jsonrpc":"2.0","id":5,"method":"workspace/symbol","params":{"query":"TFoo"}}
{"jsonrpc":"2.0","id":6,"method":"workspace/symbol","params":{"query":"Item"}}
{"jsonrpc":"2.0","id":7,"method":"workspace/symbol","params":{"query":"Shapes"}}
#wait 8
{"jsonrpc": "2.0", "id": 8, "method": "shutdown"}
#wait 9
{"jsonrpc":"2.0","method":"exit"}
