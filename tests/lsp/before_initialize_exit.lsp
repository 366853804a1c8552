## An exit notification before initialize ends the server with status 1 and nothing answered.
#args lsp --log-file {tmp}/s.log --log-level error
#log {tmp}/s.log
{"jsonrpc":"2.0","method":"exit"}
#sleep 100
