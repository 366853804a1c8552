## Dynamic registration of document symbols: registered after the first load, withdrawn and renewed around later loads and workspace notifications (also one whose params do not decode); the client's answers, errors included, are consumed silently. The initialize answer does not announce document symbols, nor does a second initialize without dynamic registration, after which the registrations go on.
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"textDocument":{"documentSymbol":{"dynamicRegistration":true}}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{}}
#wait 3
{"jsonrpc":"2.0","id":0,"error":{"code":-32601,"message":"no such method"}}
{"jsonrpc":"2.0","id":3,"method":"halvik/workspace/load","params":{}}
#wait 6
{"jsonrpc":"2.0","id":1,"result":null}
{"jsonrpc":"2.0","id":2,"result":null}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{}}
#wait 8
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeToolchain","params":{"toolchain":{"kind":"delphi"}}}
#wait 10
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeProjectGroup","params":{}}
{"jsonrpc":"2.0","id":5,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
#wait 11
{"jsonrpc":"2.0","id":6,"method":"halvik/workspace/load","params":{}}
#wait 14
{"jsonrpc":"2.0","id":4,"method":"shutdown"}
#wait 15
{"jsonrpc":"2.0","method":"exit"}
