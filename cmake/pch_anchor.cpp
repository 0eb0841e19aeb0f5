// The one source of the targets that own the shared precompiled headers (see q_pch in QuorinHelpers.cmake).
