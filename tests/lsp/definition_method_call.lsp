## Go to definition on a method call inside a routine body of another unit: the call Item.Foo in
## Client's Run, where Item is a TA.
## id 3: on the method name of the call: TA.Foo as Shapes declares its body (the implementation span)
## id 4: on the variable before the dot: the variable's declaration
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/position/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":18,"character":8}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Client.pas"},"position":{"line":18,"character":3}}}
#wait 4
{"jsonrpc": "2.0", "id": 5, "method": "shutdown"}
#wait 5
{"jsonrpc":"2.0","method":"exit"}
