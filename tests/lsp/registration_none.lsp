## A client without dynamic registration of document symbols (the IDE's case) gets no registration traffic: the initialize answer announces document symbols, which are served; a second initialize that declares dynamic registration changes neither.
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]},"textDocument":{"documentSymbol":{"dynamicRegistration":false}}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{}}
{"jsonrpc":"2.0","method":"halvik/workspace/didChangeActiveProject","params":{}}
{"jsonrpc":"2.0","id":3,"method":"halvik/workspace/load","params":{}}
#wait 3
{"jsonrpc":"2.0","id":4,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Missing.pas"}}}
#wait 4
{"jsonrpc":"2.0","id":5,"method":"initialize","params":{"capabilities":{"textDocument":{"documentSymbol":{"dynamicRegistration":true}}},"initializationOptions":{"envVars":{}}}}
#wait 5
{"jsonrpc":"2.0","id":6,"method":"halvik/workspace/load","params":{}}
{"jsonrpc":"2.0","id":7,"method":"shutdown"}
#wait 7
{"jsonrpc":"2.0","method":"exit"}
