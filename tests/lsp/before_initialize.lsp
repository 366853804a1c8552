## Before initialize: a request gets -32002 with its rendering, a notification is dropped; initialize is then answered.
#args lsp
{"jsonrpc":"2.0","id":1,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///c%3A/a.pas"},"position":{"line":0,"character":0}}}
{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///c%3A/a.pas","languageId":"pascal","version":1,"text":"unit a;"}}}
{"jsonrpc":"2.0","id":"s","method":"shutdown"}
#wait 2
{"jsonrpc":"2.0","id":2,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 3
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":3,"method":"shutdown"}
#wait 4
{"jsonrpc":"2.0","method":"exit"}
