/*
 * The one check of the record layout files (record sizes and key offsets):
 * KV_LAYOUT(condition) fails the build, as C and as C++, where it is false.
 */
#ifndef KV_LAYOUT_CHECK_H
#define KV_LAYOUT_CHECK_H

#ifdef __cplusplus
#  define KV_LAYOUT(condition) static_assert(condition, #condition)
#else
#  define KV_LAYOUT(condition) _Static_assert(condition, #condition)
#endif

#endif /* KV_LAYOUT_CHECK_H */
