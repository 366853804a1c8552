## Units beside the main source, used without an in-clause and on no search path: definition and hover reach them, and the units they use in turn. Requests in order:
## id 3: the uses entry Helper in App.dpr: Helper's heading
## id 4: the call Greet in App.dpr: its declaration in Helper.pas
## id 5: hover on Greet in App.dpr
## id 6: the call Shout in Helper.pas: its declaration in Deeper.pas, which Helper uses
## id 7: the constant Volume in Helper.pas: Deeper.pas
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/beside/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/beside/App.dpr"},"position":{"line":3,"character":3}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/beside/App.dpr"},"position":{"line":6,"character":3}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/beside/App.dpr"},"position":{"line":6,"character":3}}}
{"jsonrpc":"2.0","id":6,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/beside/Helper.pas"},"position":{"line":13,"character":3}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/beside/Helper.pas"},"position":{"line":13,"character":10}}}
#wait 7
{"jsonrpc": "2.0", "id": 8, "method": "shutdown"}
#wait 8
{"jsonrpc":"2.0","method":"exit"}
