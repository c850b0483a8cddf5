/*
 * Converts colour bytes between the sRGB encoding and linear light, on an integer scale up to
 * 65535 and on a floating scale of 0..1. Decoding a byte is a table lookup on either scale; only
 * LinearLight, which takes fractional values, computes the curve. The two ways back differ:
 * NearestSrgbOfLinear searches the integer table for the closest light, while SrgbOfLinearLight
 * goes through a bucket table and one threshold. That bucket table is derived from the thresholds
 * at compile time, and a static assertion ties the two together, so neither can be changed alone.
 * The one table built at run time is the float copy, made on first use.
 */
#include "colour/linear_light.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gtia {

namespace {

// round(65535 x the sRGB decoding of v / 255), written out so that every build decodes alike
// whatever its mathematics library does.
constexpr std::array<uint16_t, 256> LinearOfByte = {
    0, 20, 40, 60, 80, 99, 119, 139, 159, 179, 199, 219,
    241, 264, 288, 313, 340, 367, 396, 427, 458, 491, 526, 562,
    599, 637, 677, 718, 761, 805, 851, 898, 947, 997, 1048, 1101,
    1156, 1212, 1270, 1330, 1391, 1453, 1517, 1583, 1651, 1720, 1790, 1863,
    1937, 2013, 2090, 2170, 2250, 2333, 2418, 2504, 2592, 2681, 2773, 2866,
    2961, 3058, 3157, 3258, 3360, 3464, 3570, 3678, 3788, 3900, 4014, 4129,
    4247, 4366, 4488, 4611, 4736, 4864, 4993, 5124, 5257, 5392, 5530, 5669,
    5810, 5953, 6099, 6246, 6395, 6547, 6700, 6856, 7014, 7174, 7335, 7500,
    7666, 7834, 8004, 8177, 8352, 8528, 8708, 8889, 9072, 9258, 9445, 9635,
    9828, 10022, 10219, 10417, 10619, 10822, 11028, 11235, 11446, 11658, 11873, 12090,
    12309, 12530, 12754, 12980, 13209, 13440, 13673, 13909, 14146, 14387, 14629, 14874,
    15122, 15371, 15623, 15878, 16135, 16394, 16656, 16920, 17187, 17456, 17727, 18001,
    18277, 18556, 18837, 19121, 19407, 19696, 19987, 20281, 20577, 20876, 21177, 21481,
    21787, 22096, 22407, 22721, 23038, 23357, 23678, 24002, 24329, 24658, 24990, 25325,
    25662, 26001, 26344, 26688, 27036, 27386, 27739, 28094, 28452, 28813, 29176, 29542,
    29911, 30282, 30656, 31033, 31412, 31794, 32179, 32567, 32957, 33350, 33745, 34143,
    34544, 34948, 35355, 35764, 36176, 36591, 37008, 37429, 37852, 38278, 38706, 39138,
    39572, 40009, 40449, 40891, 41337, 41785, 42236, 42690, 43147, 43606, 44069, 44534,
    45002, 45473, 45947, 46423, 46903, 47385, 47871, 48359, 48850, 49344, 49841, 50341,
    50844, 51349, 51858, 52369, 52884, 53401, 53921, 54445, 54971, 55500, 56032, 56567,
    57105, 57646, 58190, 58737, 59287, 59840, 60396, 60955, 61517, 62082, 62650, 63221,
    63795, 64372, 64952, 65535,
};

// The sRGB decoding of v / 255 in double precision, written out (as the mathematics library of
// the build that made it gave it) so that the resampler and the figures decode alike on every
// build.
constexpr std::array<double, 256> LinearLightOfByte = {
    0x0p+0, 0x1.3e45677c176f7p-12, 0x1.3e45677c176f7p-11, 0x1.dd681b3a23272p-11,
    0x1.3e45677c176f7p-10, 0x1.8dd6c15b1d4b4p-10, 0x1.dd681b3a23272p-10, 0x1.167cba8c94818p-9,
    0x1.3e45677c176f7p-9, 0x1.660e146b9a5d5p-9, 0x1.8dd6c15b1d4b4p-9, 0x1.b6a31b5259c99p-9,
    0x1.e1e31d70c99ddp-9, 0x1.07c38bf8583a9p-8, 0x1.1fcc2beed6421p-8, 0x1.390ffaf95e279p-8,
    0x1.53936cc7bc928p-8, 0x1.6f5addb50c915p-8, 0x1.8c6a94031b561p-8, 0x1.aac6c0fb97351p-8,
    0x1.ca7381f9f602bp-8, 0x1.eb74e160978dp-8, 0x1.06e76bbda92b8p-7, 0x1.18c2a5a8a8044p-7,
    0x1.2b4e09b3f0ae3p-7, 0x1.3e8b7b3bde965p-7, 0x1.527cd60af8b85p-7, 0x1.6723eea8d3709p-7,
    0x1.7c8292a3db6b3p-7, 0x1.929a88d67b521p-7, 0x1.a96d91a8016bdp-7, 0x1.c0fd67499fab6p-7,
    0x1.d94bbdefd740ep-7, 0x1.f25a44089883fp-7, 0x1.061551372c694p-6, 0x1.135f3e4c2cce2p-6,
    0x1.210bb8642b172p-6, 0x1.2f1b8c1ae46bdp-6, 0x1.3d8f839b79c0bp-6, 0x1.4c6866b3e9fa4p-6,
    0x1.5ba6fae794313p-6, 0x1.6b4c0380d2deep-6, 0x1.7b5841a1bf3acp-6, 0x1.8bcc74542addbp-6,
    0x1.9ca95898dc8b5p-6, 0x1.adefa9761c02p-6, 0x1.bfa0200597bd9p-6, 0x1.d1bb7381aec1fp-6,
    0x1.e442595227bcap-6, 0x1.f73585185e1b5p-6, 0x1.054ad45d76878p-5, 0x1.0f31ba386ff26p-5,
    0x1.194fcb663747bp-5, 0x1.23a55e62a662ap-5, 0x1.2e32c8e148d11p-5, 0x1.38f85fd21eacfp-5,
    0x1.43f67766310ffp-5, 0x1.4f2d6313fa8dp-5, 0x1.5a9d759ba5edp-5, 0x1.6647010b254eep-5,
    0x1.722a56c2239eep-5, 0x1.7e47c775d2427p-5, 0x1.8a9fa33494b07p-5, 0x1.973239698b9ccp-5,
    0x1.a3ffd8e001389p-5, 0x1.b108cfc6b7fbcp-5, 0x1.be4d6bb31d522p-5, 0x1.cbcdf9a4616f2p-5,
    0x1.d98ac60675833p-5, 0x1.e7841cb4f16dfp-5, 0x1.f5ba48fde2048p-5, 0x1.0216cad240765p-4,
    0x1.096f2671eb815p-4, 0x1.10e65c38a5192p-4, 0x1.187c90bf8bce2p-4, 0x1.2031e85f5d6dap-4,
    0x1.28068731a1952p-4, 0x1.2ffa9111cb94bp-4, 0x1.380e299e53f92p-4, 0x1.40417439ca10fp-4,
    0x1.4894940bddbfbp-4, 0x1.5107ac0261e59p-4, 0x1.599aded247aacp-4, 0x1.624e4ef892ed4p-4,
    0x1.6b221ebb4817ep-4, 0x1.7416702a539d1p-4, 0x1.7d2b65206b527p-4, 0x1.86611f43e9e6ap-4,
    0x1.8fb7c007a4a7p-4, 0x1.992f68abbbc89p-4, 0x1.a2c83a3e6566dp-4, 0x1.ac82559cb3644p-4,
    0x1.b65ddb7354604p-4, 0x1.c05aec3f4fe5ep-4, 0x1.ca79a84ebe03p-4, 0x1.d4ba2fc17a6a5p-4,
    0x1.df1ca289d34b8p-4, 0x1.e9a1206d34003p-4, 0x1.f447c904cbb4ep-4, 0x1.ff10bbbe302c2p-4,
    0x1.04fe0bedfe5f1p-3, 0x1.0a84fe3b36d8fp-3, 0x1.101d443dfc06fp-3, 0x1.15c6ed58eefdfp-3,
    0x1.1b8208da5fefp-3, 0x1.214ea5fc9514ap-3, 0x1.272cd3e610123p-3, 0x1.2d1ca1a9d1cfbp-3,
    0x1.331e1e479cdf5p-3, 0x1.393158ac3674ep-3, 0x1.3f565fb1a5fd5p-3, 0x1.458d421f735dfp-3,
    0x1.4bd60eaae3e73p-3, 0x1.5230d3f736034p-3, 0x1.589da095dbaa1p-3, 0x1.5f1c8306b3a3cp-3,
    0x1.65ad89b841a2bp-3, 0x1.6c50c307e53bfp-3, 0x1.73063d420fc8p-3, 0x1.79ce06a279303p-3,
    0x1.80a82d5453b5dp-3, 0x1.8794bf727eb3fp-3, 0x1.8e93cb07b8679p-3, 0x1.95a55e0ecec0bp-3,
    0x1.9cc98672cf47ep-3, 0x1.a400520f3619cp-3, 0x1.ab49ceb01c003p-3, 0x1.b2a60a1263b0ap-3,
    0x1.ba1511e3e632dp-3, 0x1.c196f3c39e76fp-3, 0x1.c92bbd41d41fep-3, 0x1.d0d37be045851p-3,
    0x1.d88e3d1250f68p-3, 0x1.e05c0e3d1d3ep-3, 0x1.e83cfcb7c16fp-3, 0x1.f03115cb6bfd3p-3,
    0x1.f83866b38924dp-3, 0x1.00297e4ef4553p-2, 0x1.044072557177ap-2, 0x1.086115f6beb3ap-2,
    0x1.0c8b6fb5c735ep-2, 0x1.10bf860ef039ap-2, 0x1.14fd5f782a5a6p-2, 0x1.1945026102997p-2,
    0x1.1d967532b31b1p-2, 0x1.21f1be50339e7p-2, 0x1.2656e41649ae3p-2, 0x1.2ac5ecdb988f8p-2,
    0x1.2f3edef0b0ed8p-2, 0x1.33c1c0a020438p-2, 0x1.384e982e800b1p-2, 0x1.3ce56bda84a81p-2,
    0x1.418641dd0c1bcp-2, 0x1.463120692c7afp-2, 0x1.4ae60dac4229dp-2, 0x1.4fa50fcdfde15p-2,
    0x1.546e2cf0727a9p-2, 0x1.59416b3022858p-2, 0x1.5e1ed0a40daabp-2, 0x1.6306635dbdd7bp-2,
    0x1.67f82969543a2p-2, 0x1.6cf428cd96079p-2, 0x1.71fa678bf915dp-2, 0x1.770aeba0b042ap-2,
    0x1.7c25bb02b7ac5p-2, 0x1.814adba3e0bd9p-2, 0x1.867a5370de0b1p-2, 0x1.8bb428514f067p-2,
    0x1.90f86027cb84ep-2, 0x1.964700d1ef1b1p-2, 0x1.9ba0102864521p-2, 0x1.a10393feefafdp-2,
    0x1.a67192247a9bep-2, 0x1.abea10631e195p-2, 0x1.b16d14802d5cap-2, 0x1.b6faa43c403bbp-2,
    0x1.bc92c5533d785p-2, 0x1.c2357d7c64e5dp-2, 0x1.c7e2d26a596dep-2, 0x1.cd9ac9cb2aef2p-2,
    0x1.d35d69485ffc5p-2, 0x1.d92ab686ff782p-2, 0x1.df02b7279a10dp-2, 0x1.e4e570c6539c5p-2,
    0x1.ead2e8faec526p-2, 0x1.f0cb2558c9ea4p-2, 0x1.f6ce2b6f00983p-2, 0x1.fcdc00c85bec2p-2,
    0x1.017a5575b3cb2p-1, 0x1.048c17ad3c04bp-1, 0x1.07a349c9d9837p-1, 0x1.0abfee888c05p-1,
    0x1.0de208a4444c8p-1, 0x1.11099ad5e83ebp-1, 0x1.1436a7d456eefp-1, 0x1.176932546ca12p-1,
    0x1.1aa13d0906bdap-1, 0x1.1ddecaa307b85p-1, 0x1.2121ddd15aecep-1, 0x1.246a7940f86d1p-1,
    0x1.27b89f9ce8c4bp-1, 0x1.2b0c538e48b07p-1, 0x1.2e6597bc4ccap-1, 0x1.31c46ecc4528dp-1,
    0x1.3528db61a0f73p-1, 0x1.3892e01df1fccp-1, 0x1.3c027fa0f01ebp-1, 0x1.3f77bc887cd3bp-1,
    0x1.42f29970a68f8p-1, 0x1.467318f3ac22dp-1, 0x1.49f93daa00113p-1, 0x1.4d850a2a4bde1p-1,
    0x1.51168109734e5p-1, 0x1.54ada4da97a1bp-1, 0x1.584a782f1ac23p-1, 0x1.5becfd96a2698p-1,
    0x1.5f95379f1b3edp-1, 0x1.634328d4bbe97p-1, 0x1.66f6d3c2081cfp-1, 0x1.6ab03aefd39aap-1,
    0x1.6e6f60e5452b1p-1, 0x1.72344827d98f6p-1, 0x1.75fef33b6669bp-1, 0x1.79cf64a21d1e2p-1,
    0x1.7da59edc8dabp-1, 0x1.8181a469a9787p-1, 0x1.856377c6c6224p-1, 0x1.894b1b6fa0377p-1,
    0x1.8d3891de5df49p-1, 0x1.912bdd8b91f45p-1, 0x1.952500ee3dda5p-1, 0x1.9923fe7bd4f67p-1,
    0x1.9d28d8a83edfcp-1, 0x1.a13391e5da09fp-1, 0x1.a5442ca57e52ep-1, 0x1.a95aab567f88fp-1,
    0x1.ad771066afec2p-1, 0x1.b1995e4262a69p-1, 0x1.b5c197546e3f8p-1, 0x1.b9efbe062f086p-1,
    0x1.be23d4bf8981bp-1, 0x1.c25ddde6ecbbbp-1, 0x1.c69ddbe154af1p-1, 0x1.cae3d1124c90bp-1,
    0x1.cf2fbfdbf11f1p-1, 0x1.d381aa9ef2e82p-1, 0x1.d7d993ba988d4p-1, 0x1.dc377d8cc0fd5p-1,
    0x1.e09b6a71e5aa6p-1, 0x1.e5055cc51cbb4p-1, 0x1.e97556e01b351p-1, 0x1.edeb5b1b37216p-1,
    0x1.f2676bcd69adep-1, 0x1.f6e98b4c51466p-1, 0x1.fb71bbec33ab2p-1, 0x1p+0
};

// The least linear light that the sRGB encoding, 1.055 x light^(1/2.4) - 0.055 (12.92 x light
// below 0.0031308), rounded to a byte, takes to byte k + 1: the encoding is a count of the
// thresholds at or below the light. Written out (found on the doubles themselves with the
// mathematics library's power) so that the way back costs a few comparisons in place of a
// power, and gives the same bytes on every build.
constexpr std::array<double, 255> SrgbThresholds = {
    0x1.3e45677c176f6p-13, 0x1.dd681b3a23272p-12, 0x1.8dd6c15b1d4b4p-11, 0x1.167cba8c94818p-10,
    0x1.660e146b9a5d5p-10, 0x1.b59f6e4aa0393p-10, 0x1.02986414d30a8p-9, 0x1.2a61110455f87p-9,
    0x1.5229bdf3d8e66p-9, 0x1.79f26ae35bd45p-9, 0x1.a1e5a03a8a4b7p-9, 0x1.cbf734477e0e9p-9,
    0x1.f8680590912c2p-9, 0x1.13a0be3e98ad6p-8, 0x1.2c4665c6bc58dp-8, 0x1.4629793a399b2p-8,
    0x1.614e60755415cp-8, 0x1.7db96ca0c99dap-8, 0x1.9b6ed95fb6dbep-8, 0x1.ba72cde4cb5cbp-8,
    0x1.dac95df18329bp-8, 0x1.fc768ac1bd733p-8, 0x1.0fbf21f2dc48bp-7, 0x1.21f234061c55cp-7,
    0x1.34d662df32ddep-7, 0x1.486d8e075e9d6p-7, 0x1.5cb98d9e25461p-7, 0x1.71bc32a59ad48p-7,
    0x1.87774749cc7c6p-7, 0x1.9dec8f23ba5c1p-7, 0x1.b51dc7783fa2bp-7, 0x1.cd0ca7733ec85p-7,
    0x1.e5bae05f5ea9ap-7, 0x1.ff2a1dda9da47p-7, 0x1.0cae0303fc81ep-6, 0x1.1a291cdf30864p-6,
    0x1.28072a5a9656bp-6, 0x1.3648f6d71d8d6p-6, 0x1.44ef4b4ef6b8fp-6, 0x1.53faee688f618p-6,
    0x1.636ca4889ebeep-6, 0x1.73452fe3532a8p-6, 0x1.8385508caeef9p-6, 0x1.942dc48821f77p-6,
    0x1.a53f47d76ca88p-6, 0x1.b6ba9488d7614p-6, 0x1.c8a062c4c9087p-6, 0x1.daf168dac665p-6,
    0x1.edae5b4de330ep-6, 0x1.006bf67056983p-5, 0x1.0a3767504c7e5p-5, 0x1.1439d7f87bcfap-5,
    0x1.1e739f4abdd1dp-5, 0x1.28e5135e29debp-5, 0x1.338e8983f0648p-5, 0x1.3e70564c063c3p-5,
    0x1.498acd89a2d58p-5, 0x1.54de4257938cdp-5, 0x1.606b071c66584p-5, 0x1.6c316d8e6dd5fp-5,
    0x1.7831c6b7a0a44p-5, 0x1.846c62f955cedp-5, 0x1.90e1920fdffcep-5, 0x1.9d91a31608f91p-5,
    0x1.aa7ce4886f087p-5, 0x1.b7a3a448c57bep-5, 0x1.c5062fa0f9c9cp-5, 0x1.d2a4d3463e6bbp-5,
    0x1.e07fdb5bfcb0fp-5, 0x1.ee979376ae978p-5, 0x1.fcec469ea1be9p-5, 0x1.05bf1fa952341p-4,
    0x1.0d26e3c54ebe9p-4, 0x1.14ad945d08395p-4, 0x1.1c5355e946f1fp-4, 0x1.24184ca308d87p-4,
    0x1.2bfc9c84a7aedp-4, 0x1.3400694af6b4ap-4, 0x1.3c23d67658242p-4, 0x1.4467074bcad4p-4,
    0x1.4cca1ed5f04cap-4, 0x1.554d3fe60b981p-4, 0x1.5df08d14f9171p-4, 0x1.66b428c41f9a2p-4,
    0x1.6f98351e5b03dp-4, 0x1.789cd418e0ac3p-4, 0x1.81c227741dc3p-4, 0x1.8b0850bc8fe6cp-4,
    0x1.946f714b98253p-4, 0x1.9df7aa4848998p-4, 0x1.a7a11ca82cd66p-4, 0x1.b16be9300d4b9p-4,
    0x1.bb583074add2ep-4, 0x1.c56612db878dfp-4, 0x1.cf95b09b7e3e8p-4, 0x1.d9e729bd913dep-4,
    0x1.e45a9e1d883c8p-4, 0x1.eef02d6a9be76p-4, 0x1.f9a7f7281a9acp-4, 0x1.02410d57049f7p-3,
    0x1.07bf5b94e0389p-3, 0x1.0d4ef5cf430b1p-3, 0x1.12efeb7311b7ap-3, 0x1.18a24bd8bbe9ep-3,
    0x1.1e6626448413p-3, 0x1.243b89e6c58e6p-3, 0x1.2a2285dc393e7p-3, 0x1.301b292e38aa5p-3,
    0x1.362582d2ffac5p-3, 0x1.3c41a1adecb79p-3, 0x1.426f948fbfc2ap-3, 0x1.48af6a36d7de5p-3,
    0x1.4f01314f6f86p-3, 0x1.5564f873d7af6p-3, 0x1.5bdace2cb1a52p-3, 0x1.6262c0f127b37p-3,
    0x1.68fcdf2724b0dp-3, 0x1.6fa937238a68ep-3, 0x1.7667d72a66f4p-3, 0x1.7d38cd6f28febp-3,
    0x1.841c2814d30eep-3, 0x1.8b11f52e2dc6fp-3, 0x1.921a42bdf9327p-3, 0x1.99351eb71d1f8p-3,
    0x1.a06296fcd88fcp-3, 0x1.a7a2b962f040ap-3, 0x1.aef593addc582p-3, 0x1.b65b3392f5353p-3,
    0x1.bdd3a6b89f6d9p-3, 0x1.c55efab676fe6p-3, 0x1.ccfd3d1579b02p-3, 0x1.d4ae7b5030ba7p-3,
    0x1.dc72c2d2d9a6p-3, 0x1.e44a20fb8e726p-3, 0x1.ec34a31a6d0b8p-3, 0x1.f4325671be06bp-3,
    0x1.fc4348361ab76p-3, 0x1.0233c2c7494c2p-2, 0x1.064f8dca68078p-2, 0x1.0a750baa9e48ep-2,
    0x1.0ea442e792157p-2, 0x1.12dd39fa6c334p-2, 0x1.171ff755e9547p-2, 0x1.1b6c81666af88p-2,
    0x1.1fc2de920806ap-2, 0x1.242315389d221p-2, 0x1.288d2bb3dcb8ep-2, 0x1.2d0128575ed21p-2,
    0x1.317f1170b096ep-2, 0x1.3606ed4763a0ap-2, 0x1.3a98c21d1d041p-2, 0x1.3f34962da4213p-2,
    0x1.43da6faef137ep-2, 0x1.488a54d13bc07p-2, 0x1.4d444bbf088cap-2, 0x1.52085a9d37af7p-2,
    0x1.56d6878b122d9p-2, 0x1.5baed8a2577adp-2, 0x1.609153f74abf6p-2, 0x1.657dff98bfecfp-2,
    0x1.6a74e190289f4p-2, 0x1.6f75ffe1a0cbcp-2, 0x1.7481608bfb427p-2, 0x1.79970988cdfcdp-2,
    0x1.7eb700cc7e40dp-2, 0x1.83e14c464c959p-2, 0x1.8915f1e0608a4p-2, 0x1.8e54f77fd4545p-2,
    0x1.939e6304c03f7p-2, 0x1.98f23a4a45f6cp-2, 0x1.9e5083269ba33p-2, 0x1.a3b9436b16e18p-2,
    0x1.a92c80e43791ap-2, 0x1.aeaa4159b27fap-2, 0x1.b4328a8e7be4bp-2, 0x1.b9c56240d1c5cp-2,
    0x1.bf62ce2a462a9p-2, 0x1.c50ad3ffc933ap-2, 0x1.cabd7971b30b5p-2, 0x1.d07ac42bcdb49p-2,
    0x1.d642b9d55eb88p-2, 0x1.dc15601130b23p-2, 0x1.e1f2bc7d9cba6p-2, 0x1.e7dad4b493b29p-2,
    0x1.edcdae4ba7708p-2, 0x1.f3cb4ed413cc1p-2, 0x1.f9d3bbdac78d2p-2, 0x1.ffe6fae86d3d8p-2,
    0x1.030288c0b9edep-1, 0x1.061702930bb94p-1, 0x1.0930eda934ca4p-1, 0x1.0c504cbf2cdcbp-1,
    0x1.0f75228edec22p-1, 0x1.129f71d02c75dp-1, 0x1.15cf3d38f323ep-1, 0x1.1904877d0f24ep-1,
    0x1.1c3f534e5fea6p-1, 0x1.1f7fa35ccbe1cp-1, 0x1.22c57a564448dp-1, 0x1.2610dae6c8f66p-1,
    0x1.2961c7b86c189p-1, 0x1.2cb8437355e5cp-1, 0x1.301450bdc8432p-1, 0x1.3375f23c225fdp-1,
    0x1.36dd2a90e443dp-1, 0x1.3a49fc5cb2567p-1, 0x1.3dbc6a3e58d7ap-1, 0x1.413476d2cf4fep-1,
    0x1.44b224b53bf62p-1, 0x1.4835767ef70a3p-1, 0x1.4bbe6ec78e26bp-1, 0x1.4f4d1024c7885p-1,
    0x1.52e15d2aa54a7p-1, 0x1.567b586b689dp-1, 0x1.5a1b047794ed6p-1, 0x1.5dc063ddf3091p-1,
    0x1.616b792b94359p-1, 0x1.651c46ebd53f5p-1, 0x1.68d2cfa861811p-1, 0x1.6c8f15e935e11p-1,
    0x1.70511c34a3c67p-1, 0x1.7418e50f54069p-1, 0x1.77e672fc49c8dp-1, 0x1.7bb9c87ce563fp-1,
    0x1.7f92e810e7316p-1, 0x1.8371d436725abp-1, 0x1.87568f6a0f9ddp-1, 0x1.8b411c26b009ap-1,
    0x1.8f317ce5afb41p-1, 0x1.9327b41ed8676p-1, 0x1.9723c44864499p-1, 0x1.9b25afd7007b1p-1,
    0x1.9f2d793dcfaefp-1, 0x1.a33b22ee6cbcep-1, 0x1.a74eaf58ed2a5p-1, 0x1.ab6820ebe3af3p-1,
    0x1.af877a1462b18p-1, 0x1.b3acbd3dfebcp-1, 0x1.b7d7ecd2d0ee1p-1, 0x1.bc090b3b79646p-1,
    0x1.c0401adf219b8p-1, 0x1.c47d1e237ecd6p-1, 0x1.c8c0176cd4469p-1, 0x1.cd09091df5b72p-1,
    0x1.d157f598497d2p-1, 0x1.d5acdf3bcae8bp-1, 0x1.da07c8670c7a6p-1, 0x1.de68b3773a1c8p-1,
    0x1.e2cfa2c81b55ap-1, 0x1.e73c98b41576cp-1, 0x1.ebaf97942dc33p-1, 0x1.f028a1c00b92cp-1,
    0x1.f4a7b98dfa6eep-1, 0x1.f92ce152ec2bap-1, 0x1.fdb81b627af93p-1,
};

// The lights 0..1 cut into equal buckets, fewer than the narrowest step between two thresholds
// (the linear part's 1 / (255 x 12.92)) is wide: a bucket holds at most one threshold, so a
// light's byte is its bucket's first byte, or the next one past the threshold inside it.
constexpr size_t SrgbBuckets = 4096;

// For each bucket, counts the thresholds at or below its lower edge, which is the byte of a light
// lying exactly on that edge. Both the edges and the thresholds ascend, so one sweep serves for
// all buckets. The first thresholds are about 0.000152, 0.000455 and 0.000759 and the edges are 0,
// 0.000244, 0.000488, 0.000732 and 0.000977, so the table begins 0, 1, 2, 2, 3.
constexpr std::array<uint8_t, SrgbBuckets> BucketFirstBytes() {
  std::array<uint8_t, SrgbBuckets> first{};
  // Kept outside the loop because the count carries over from bucket to bucket and never goes
  // back; thresholds out of ascending order would leave wrong counts.
  size_t byte = 0;
  // The size test comes before the read because the count reaches 255, the number of thresholds,
  // before the last bucket: the final threshold, about 0.99555, lies in bucket 4077. From bucket
  // 4078 on there is no next threshold to look at.
  for (size_t bucket = 0; bucket < SrgbBuckets; ++bucket) {
    while (byte < SrgbThresholds.size() && SrgbThresholds[byte] <= static_cast<double>(bucket) / SrgbBuckets) ++byte;
    // The count is at most 255, so the narrowing to a byte loses nothing.
    first[bucket] = static_cast<uint8_t>(byte);
  }
  return first;
}
// Being constexpr, the table is a constant of the program: it costs no work at start-up and can be
// read from other static initialisers.
constexpr std::array<uint8_t, SrgbBuckets> SrgbBucketFirstBytes = BucketFirstBytes();

// Checks that neighbouring thresholds lie further apart than a bucket is wide, 1 / 4096 or about
// 0.000244. The narrowest step is about 0.000304, so 4096 buckets pass, while 2048, each about
// 0.000488 wide, would not.
constexpr bool EachBucketHoldsOneThresholdAtMost() {
  for (size_t byte = 1; byte < SrgbThresholds.size(); ++byte) {
    // Equality is refused as well, which keeps a margin. A threshold smaller than the one before
    // gives a negative difference and fails too, so this also proves the ascending order that
    // BucketFirstBytes relies on.
    if (SrgbThresholds[byte] - SrgbThresholds[byte - 1] <= 1.0 / SrgbBuckets) return false;
  }
  return true;
}
// SrgbOfLinearLight makes a single comparison after its bucket lookup. With two thresholds in one
// bucket it would return a byte one too low for lights above the second, with no other sign of
// trouble, so the build stops here instead. A new bucket count must pass this and also stay a
// power of two, which the scaling in SrgbOfLinearLight needs to be exact; 8192 would meet both.
static_assert(EachBucketHoldsOneThresholdAtMost());

}  // namespace

// A byte cannot index past the 256 entries, so no check is needed. The entries strictly ascend,
// from 0 to 65535, with byte 128 at 14146; NearestSrgbOfLinear needs that order for its binary
// search.
int32_t LinearOfSrgb(uint8_t value) { return LinearOfByte[value]; }

// Nearest is measured in linear light, not in encoded steps as SrgbOfLinearLight rounds. Between
// bytes 254 and 255 the halfway point here is 65243.5, while the threshold used there corresponds
// to about 65243.06, so the two functions are not interchangeable near such points. For 250 the
// search finds 264, byte 13; 241, byte 12, is 9 away against 14, so the result is 12.
uint8_t NearestSrgbOfLinear(int32_t linear) {
  // Input outside the range takes the nearest end. The upper limit must not exceed the table's
  // last entry, 65535: a larger value would make the search return the end, and index 256 would
  // then be read below.
  linear = std::clamp(linear, 0, LinearWhite);
  // The first byte whose light is not below, or the one before it when that is nearer.
  const auto above = std::lower_bound(LinearOfByte.begin(), LinearOfByte.end(), linear);
  auto byte = static_cast<size_t>(above - LinearOfByte.begin());
  // Zero finds byte 0, which has no predecessor, hence the first test. A tie goes to the lower
  // byte: 10 lies as far from 0 as from 20 and gives byte 0. A light equal to an entry stays on
  // its byte, since its distance there is 0 and the entry before is strictly lower.
  if (byte > 0 && linear - LinearOfByte[byte - 1] <= LinearOfByte[byte] - linear) --byte;
  return static_cast<uint8_t>(byte);
}

// Takes the same 0..255 scale as a byte but allows values between bytes. Nothing is clamped: a
// negative value gives a negative light and one above 255 a light above 1. The power comes from
// the mathematics library, so its last bits can differ between platforms; where a whole byte is at
// hand, LinearLightOf avoids that.
double LinearLight(double value) {
  const double c = value / 255;
  // The straight part ends at 0.04045 x 255, about 10.3. So 10 is divided, giving about 0.003035,
  // and 11 already takes the power.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LinearLightOf(uint8_t value) { return LinearLightOfByte[value]; }

// The same lights rounded to single precision, so an entry need not equal LinearLightOf of its
// byte to the last bit; 0 and 1 at the ends are exact.
const std::array<float, 256>& LinearLightOfBytes() {
  // A function-local static is initialised once, on the first call, even when several threads
  // arrive together. The caller gets a reference to this shared table, not a copy.
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(LinearLightOfByte[i]);
    return t;
  }();
  return table;
}

uint8_t SrgbOfLinearLight(double linear) {
  // Written as a negation because every comparison with NaN is false; testing linear <= 0 would
  // let it through to the conversion to size_t, which is undefined for NaN and for numbers of -1
  // or less.
  if (!(linear > 0)) return 0;  // NaN too
  // Needed for the index as well as the result: 1 would scale to bucket 4096, one past the end,
  // and infinity could not be converted at all. A light just below 1 still lands in bucket 4095,
  // as the scaling does not round it up.
  if (linear >= 1) return 255;
  // Exact: the light is scaled by a power of two.
  const auto bucket = static_cast<size_t>(linear * SrgbBuckets);
  const uint8_t first = SrgbBucketFirstBytes[bucket];
  // The size test guards the buckets whose first byte is already 255. They have no further
  // threshold, and without it the read would leave the table and the sum could wrap from 255 to 0.
  // A light equal to the threshold counts as past it, matching the <= in BucketFirstBytes.
  return static_cast<uint8_t>(first + (first < SrgbThresholds.size() && linear >= SrgbThresholds[first] ? 1 : 0));
}

}  // namespace gtia
