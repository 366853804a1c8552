## Requests on a file that is not on the disk, or on a folder, are answered with an error that names the path; a file the client opened is its text even when the disk has no such file. Requests in order:
## id 3: hover on a missing file
## id 4: document symbols of a missing file
## id 5: definition on a folder
## id 6: document symbols of the folder
## id 7: definition in a missing file the client opened
## id 8: the same after it was closed
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/workspace/load","params":{"uris":["file://{dir}/fixtures/position/App.dproj"]}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Missing.pas"},"position":{"line":0,"character":0}}}
{"jsonrpc":"2.0","id":4,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Missing.pas"}}}
{"jsonrpc":"2.0","id":5,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures"},"position":{"line":0,"character":0}}}
{"jsonrpc":"2.0","id":6,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures"}}}
#wait 6
{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Missing.pas","languageId":"pascal","version":1,"text":"unit Missing;\ninterface\nimplementation\nend.\n"}}}
{"jsonrpc":"2.0","id":7,"method":"textDocument/definition","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Missing.pas"},"position":{"line":0,"character":6}}}
#wait 7
{"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Missing.pas"}}}
{"jsonrpc":"2.0","id":8,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file://{dir}/fixtures/position/Missing.pas"}}}
#wait 8
{"jsonrpc": "2.0", "id": 9, "method": "shutdown"}
#wait 9
{"jsonrpc":"2.0","method":"exit"}
