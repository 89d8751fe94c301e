# Writes the SHA-256 of the program file into its fingerprint file (run after each link).
file(SHA256 ${PROGRAM} digest)
file(WRITE ${FINGERPRINT} "${digest}\r\n")
