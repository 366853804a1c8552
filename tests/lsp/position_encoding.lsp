## Encoding negotiation: utf-8 wins wherever it is listed; other letter case, an empty list or no "general" give utf-16. Each initialize after the first runs the handler again.
#args lsp
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-16","utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["UTF-8"]}},"initializationOptions":{"envVars":{}}}}
{"jsonrpc":"2.0","id":3,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":[]}},"initializationOptions":{"envVars":{}}}}
{"jsonrpc":"2.0","id":4,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
{"jsonrpc":"2.0","id":5,"method":"initialize","params":{"capabilities":{"general":{}},"initializationOptions":{"envVars":{}}}}
{"jsonrpc":"2.0","id":6,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-32","utf-8"]}},"initializationOptions":{"envVars":{}}}}
#wait 6
{"jsonrpc":"2.0","id":7,"method":"shutdown"}
#wait 7
{"jsonrpc":"2.0","method":"exit"}
