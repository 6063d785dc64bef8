# The development deployment: both services are the loopback stand-in
# (tools/service_standin) on this machine, trusted through the CA that the
# build makes into its own tree. The keys are placeholders made for this
# file; they open nothing anywhere else.
#
# A release names its own file with -DTAVA_DEPLOYMENT_FILE=<path>, setting
# the same variables; TAVA_DEPLOY_TRUSTED_ROOTS then names a PEM file of
# root certificates (empty: the build's development CA).

set(TAVA_DEPLOY_REPORT_URL "https://127.0.0.1:18443")
set(TAVA_DEPLOY_VALIDATION_URL "https://127.0.0.1:18443")
set(TAVA_DEPLOY_ACCESS_ID "com.example.tavadev001")
# The access key (56 characters) as a masked block and its constant.
set(TAVA_DEPLOY_REPORT_KEY_BLOCK
    "b237b71b74f1e2facd265c1bf1b1c62b1db2a6ccd296af15550215dc85db1c58ae39ad1e3ce7aae28f20140ab3b0d7650eb4b18491d5b24f")
set(TAVA_DEPLOY_REPORT_KEY_CONSTANT
    "e3850312619182a5bef6fcaf30ba98a6a827f5c53204973e8b5e18259f07b1d3")
# The request-signing key (88 bytes) as a masked block and its constant.
set(TAVA_DEPLOY_SIGNING_KEY_BLOCK
    "576e161e242ed38dc7f21ff87ed9b531ecb7ea6dac6f4550947afc3ab2f70f8b0e610f0b242b9b888fe204fa649deb67f3efbb21b7281108967df731bbf50d914a650b136424d98b9bf305eb65c6ac2eb8a6bf25b32c1d04")
set(TAVA_DEPLOY_SIGNING_KEY_CONSTANT
    "9c34a5dcd6ea7193ec794258c42781fecbdfed1886a37c8720de5abb0162526c")
set(TAVA_DEPLOY_CRASH_DSN "https://0123456789abcdef@127.0.0.1:18444/1")
set(TAVA_DEPLOY_TRUSTED_ROOTS "")
