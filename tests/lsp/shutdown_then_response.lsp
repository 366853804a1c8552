## A client that loads a group and shuts down at once answers the server's client/registerCapability after its shutdown: the answer asks nothing and is skipped, and exit ends the run with status 0. A request in its place still ends it with status 1 (shutdown_then_request).
#args lsp --log-file {tmp}/s.log --log-level error
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#copy {dir}/fixtures/group {tmp}/g
#log {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"textDocument":{"documentSymbol":{"dynamicRegistration":true}}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{tmp}/g/All.groupproj"]}}
{"jsonrpc":"2.0","id":3,"method":"shutdown"}
#wait 4
{"jsonrpc":"2.0","id":0,"result":null}
{"jsonrpc":"2.0","method":"exit"}
