## A Content-Length above 256 MiB, refused before reading the body ends the input: what follows is never read.
#args lsp --log-file {tmp}/s.log --log-level info
#log {tmp}/s.log
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2}
#wait 2
#raw b'Content-Length: 268435457\r\n\r\n'
{"jsonrpc":"2.0","id":3}
#sleep 100
