## A client without dynamic registration of document symbols (the IDE's case) gets no registration traffic.
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]},"textDocument":{"documentSymbol":{"dynamicRegistration":false}}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{}}
{"jsonrpc":"2.0","id":3,"method":"halvik/workspace/load","params":{}}
{"jsonrpc":"2.0","id":4,"method":"shutdown"}
#wait 3
{"jsonrpc":"2.0","method":"exit"}
