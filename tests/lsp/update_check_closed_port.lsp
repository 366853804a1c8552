## A service address whose port nobody listens on: the check fails with the connection text, logged as an error.
#service python3 {dir}/update_service.py --dir {tmp} 
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#env CORVANE_UPDATE_URL={closed_url}
#env CORVANE_UPDATE_CA_FILE={ca}
#env CORVANE_UPDATE_VERIFYING_KEY={vkey}
#env CORVANE_UPDATE_SIGNING_KEY={skey}
#grep "update" {tmp}/s.log
#log {tmp}/hits.log
#ls {tmp}/updates
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/update/check","params":{"mode":1,"autoDownload":false,"updatesDir":"{tmp}/updates"}}
#wait 2
{"jsonrpc":"2.0","id":3,"method":"shutdown"}
#wait 3
{"jsonrpc":"2.0","method":"exit"}
