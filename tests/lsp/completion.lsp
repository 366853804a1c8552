## Completion on a loaded project (utf-8 columns). Requests in order:
## id 3: after "C.": the members of TCounter
## id 4: in the middle of "Bump" after "C.": the same list (the cursor moves to the word's start)
## id 5: at a statement start: the visible symbols, then the statement keywords (kind 14)
## id 6: in a comment: an empty list
## id 7: line 100000: an empty list
## id 8: resolve gives the item back without the members the record does not know
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/completion/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/completion","params":{"textDocument":{"uri":"file://{dir}/fixtures/completion/Calc.pas"},"position":{"line":18,"character":4},"context":{"triggerKind":2,"triggerCharacter":"."}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/completion","params":{"textDocument":{"uri":"file://{dir}/fixtures/completion/Calc.pas"},"position":{"line":18,"character":6}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/completion","params":{"textDocument":{"uri":"file://{dir}/fixtures/completion/Calc.pas"},"position":{"line":18,"character":2}}}
{"jsonrpc":"2.0","id":6,"method":"textDocument/completion","params":{"textDocument":{"uri":"file://{dir}/fixtures/completion/Calc.pas"},"position":{"line":19,"character":6}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/completion","params":{"textDocument":{"uri":"file://{dir}/fixtures/completion/Calc.pas"},"position":{"line":100000,"character":0}}}
{"jsonrpc":"2.0","id":8,"method":"completionItem/resolve","params":{"label":"Bump","kind":2,"sortText":"a","unknownMember":1,"data":{"x":[1]}}}
#wait 8
{"jsonrpc": "2.0", "id": 9, "method": "shutdown"}
#wait 9
{"jsonrpc":"2.0","method":"exit"}
