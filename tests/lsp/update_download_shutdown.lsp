## A shutdown while an installer download is running stops it: the server exits at once, does not answer the pending check, and leaves no installer (the service never sends the second half).
#service python3 {dir}/update_service.py --dir {tmp} --checks slow
#args lsp --log-file {tmp}/s.log --log-level debug
#env WINEPREFIX={tmp}/no-wine
#unset CORVANE_REGISTRY
#env CORVANE_UPDATE_URL={url}
#env CORVANE_UPDATE_CA_FILE={ca}
#env CORVANE_UPDATE_VERIFYING_KEY={vkey}
#env CORVANE_UPDATE_SIGNING_KEY={skey}
#grep "Download|Verified|check for updates|Ignored" {tmp}/s.log
#log {tmp}/hits.log
#ls {tmp}/updates
{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"envVars":{}}}}
#wait 1
{"jsonrpc":"2.0","method":"initialized","params":{}}
{"jsonrpc":"2.0","id":2,"method":"halvik/update/check","params":{"mode":0,"autoDownload":true,"updatesDir":"{tmp}/updates"}}
#until "GET /slow/Setup.exe" {tmp}/hits.log
{"jsonrpc":"2.0","id":3,"method":"shutdown"}
#wait 2
{"jsonrpc":"2.0","method":"exit"}
