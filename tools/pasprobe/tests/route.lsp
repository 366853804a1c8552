## The router behind the transport: error replies, ids, notifications.
#args route {tmp}/route.log
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":7,"method":"foo/bar"}
{"jsonrpc":"2.0","id":"x-8","method":"Halvik/toolchain/scan"}
{"jsonrpc":"2.0","id":9,"method":"halvik/toolchain/scan"}
{"jsonrpc":"2.0","id":10,"method":"halvik/toolchain/scan","params":{}}
{"jsonrpc":"2.0","id":11,"method":"probe/echoProject","params":{"uri":"file:///C:/P/My Project.dproj","name":"x"}}
{"jsonrpc":"2.0","id":"twelve","method":"probe/echoProject","params":{"Uri":"file:///C:/P/A.dproj"}}
{"jsonrpc":"2.0","id":13,"method":"probe/echoProject","params":{"uri":"A.dproj"}}
{"jsonrpc":"2.0","id":14,"method":"halvik/update/check","params":{"mode":2,"autoDownload":true,"updatesDir":"C:\\U"}}
{"jsonrpc":"2.0","id":15,"method":"halvik/update/check","params":{"mode":1,"autoDownload":true,"updatesDir":"C:\\U"}}
{"jsonrpc":"2.0","id":16,"method":"halvik/update/download","params":[]}
#wait 10
## notifications answer nothing; undecodable params leave one log line
{"jsonrpc":"2.0","method":"probe/didChangeActiveProject","params":{"project":{"uri":"file:///C:/P/A.dproj"}}}
{"jsonrpc":"2.0","method":"probe/didChangeActiveProject","params":{}}
{"jsonrpc":"2.0","method":"probe/didChangeActiveProject"}
{"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":7}}
{"jsonrpc":"2.0","method":"unknown/notification","params":{"x":1}}
{"jsonrpc":"2.0","id":17,"method":"shutdown"}
#wait 11
{"jsonrpc":"2.0","method":"exit"}
#log {tmp}/route.log
