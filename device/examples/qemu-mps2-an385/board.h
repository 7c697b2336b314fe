/*
 * board.h - what the example firmware needs of QEMU's mps2-an385: the CMSDK
 * UART0 at 0x40004000 (polled) and a millisecond tick.
 */
#ifndef BOARD_H
#define BOARD_H

#include <stdint.h>

#define BOARD_CORE_HZ 25000000u

typedef struct {
    volatile uint32_t data;
    volatile uint32_t state; /* bit 0: transmitter full, bit 1: a byte received */
    volatile uint32_t ctrl;  /* bit 0: transmit enable, bit 1: receive enable */
    volatile uint32_t intstatus;
    volatile uint32_t bauddiv;
} cmsdk_uart_t;

#define UART0 ((cmsdk_uart_t *)0x40004000u)

static inline void uart_start(cmsdk_uart_t *u)
{
    u->bauddiv = BOARD_CORE_HZ / 115200u;
    u->ctrl = 3u;
}

static inline void uart_put(cmsdk_uart_t *u, char c)
{
    while (u->state & 1u) {
    }
    u->data = (uint8_t)c;
}

/* -1 when nothing has arrived. */
static inline int uart_get(cmsdk_uart_t *u)
{
    if (!(u->state & 2u))
        return -1;
    return (int)(u->data & 0xFFu);
}

uint32_t board_millis(void);
void board_start_tick(void);

#endif
