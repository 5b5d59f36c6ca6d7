// The default network, the bytes of the file the build names (IXO_NET),
// placed in the program's read-only data.
#ifndef IXO_NET_FILE
#error "IXO_NET_FILE names the network file to build in"
#endif

__asm__(".section .rodata\n"
        ".balign 64\n"
        ".globl ixo_net_start\n"
        "ixo_net_start:\n"
        ".incbin \"" IXO_NET_FILE "\"\n"
        ".globl ixo_net_end\n"
        "ixo_net_end:\n"
        ".byte 0\n"
        ".previous\n");
