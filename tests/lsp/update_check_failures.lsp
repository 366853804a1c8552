## Update checks that fail: an answer without updates still succeeds with four nulls and creates the folder; a flipped byte in the major update's signature fails (the minor one is valid) and writes no page; status 503; a member given twice in the answer; an answer longer than 4 MiB. A notes page that cannot be written is logged and its path still reported. Each failure is logged; nothing is written into the second folder.
#service python3 {dir}/update_service.py --dir {tmp} --checks none,badsig,503,dup,huge,offer
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#env CORVANE_UPDATE_URL={url}/
#env CORVANE_UPDATE_CA_FILE={ca}
#env CORVANE_UPDATE_VERIFYING_KEY={vkey}
#env CORVANE_UPDATE_SIGNING_KEY={skey}
#grep "update|status|release" {tmp}/s.log
#log {tmp}/hits.log
#ls {tmp}/none
#ls {tmp}/failed
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/update/check","params":{"mode":1,"autoDownload":false,"updatesDir":"{tmp}/none"}}
{"jsonrpc":"2.0","id":3,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/failed"}}
{"jsonrpc":"2.0","id":4,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/failed"}}
{"jsonrpc":"2.0","id":5,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/failed"}}
{"jsonrpc":"2.0","id":6,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/failed"}}
{"jsonrpc":"2.0","id":7,"method":"halvik/update/check","params":{"mode":1,"autoDownload":false,"updatesDir":"{tmp}/blocked"}}
#wait 7
{"jsonrpc":"2.0","id":8,"method":"shutdown"}
#wait 8
{"jsonrpc":"2.0","method":"exit"}
