// The outline tables of the controller illustration, in artwork units. Each closed table ends with
// a segment back to its start and a close; the body stays open (its fill closes it).
#include "ui/widgets/illustration.h"

namespace tindrale::ui::widgets {

namespace {

using K = OutlineCommandKind;

// MoveTo and LineTo rows fill only their first two numbers and leave the other four at zero, while
// CubicTo rows fill all six. The path starts at (804.61, 172.5) and runs left along the top edge
// in equal straight steps: 31 units from 711.41 to 649.41, then 17 units down to 581.41. It goes
// down the left grip, across an inner arch whose low point is (455.71, 538.0), up the right grip,
// and stops at (841.41, 185.0). The two sides mirror about x = 455.705, since partner x values sum
// to 911.41 (3.08 with 908.33, 70.0 with 841.41), so edit both sides together.
constexpr OutlineCommand kBODY_OUTLINE[] = {
    {K::MoveTo, 804.61f, 172.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 790.21f, 169.17f, 775.99f, 164.92f, 761.41f, 162.5f},
    {K::CubicTo, 753.14f, 161.12f, 744.82f, 160.09f, 736.47f, 159.22f},
    {K::CubicTo, 728.13f, 158.36f, 719.77f, 157.67f, 711.41f, 157.0f},
    {K::LineTo, 680.41f, 154.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 649.41f, 152.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 632.41f, 151.38f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 615.41f, 150.75f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 598.41f, 150.12f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 581.41f, 149.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 549.98f, 149.34f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 518.56f, 149.17f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 487.13f, 149.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 471.42f, 148.92f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 455.71f, 148.84f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 439.99f, 148.92f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 424.28f, 149.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 392.85f, 149.17f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 361.43f, 149.34f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 330.0f, 149.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 313.0f, 150.12f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 296.0f, 150.75f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 279.0f, 151.38f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 262.0f, 152.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 251.64f, 152.38f, 241.3f, 153.15f, 230.97f, 154.06f},
    {K::CubicTo, 220.64f, 154.97f, 210.32f, 156.03f, 200.0f, 157.0f},
    {K::CubicTo, 191.65f, 157.78f, 183.29f, 158.47f, 174.94f, 159.31f},
    {K::CubicTo, 166.6f, 160.14f, 158.27f, 161.12f, 150.0f, 162.5f},
    {K::CubicTo, 135.42f, 164.92f, 121.03f, 168.5f, 106.8f, 172.5f},
    {K::CubicTo, 94.33f, 176.01f, 80.83f, 177.9f, 70.0f, 185.0f},
    {K::CubicTo, 58.56f, 192.5f, 49.15f, 203.34f, 42.0f, 215.0f},
    {K::CubicTo, 33.55f, 228.77f, 28.3f, 244.43f, 24.0f, 260.0f},
    {K::CubicTo, 21.29f, 269.8f, 19.19f, 279.76f, 17.44f, 289.79f},
    {K::CubicTo, 15.69f, 299.82f, 14.3f, 309.92f, 13.0f, 320.0f},
    {K::CubicTo, 11.29f, 333.28f, 9.98f, 346.6f, 8.88f, 359.94f},
    {K::CubicTo, 7.78f, 373.28f, 6.88f, 386.64f, 6.0f, 400.0f},
    {K::CubicTo, 5.23f, 411.65f, 4.5f, 423.31f, 3.96f, 434.98f},
    {K::CubicTo, 3.42f, 446.65f, 3.08f, 458.32f, 3.08f, 470.0f},
    {K::CubicTo, 3.08f, 481.68f, 3.23f, 493.37f, 3.67f, 505.04f},
    {K::CubicTo, 4.11f, 516.72f, 4.84f, 528.38f, 6.0f, 540.0f},
    {K::CubicTo, 7.17f, 551.75f, 8.61f, 563.49f, 10.41f, 575.18f},
    {K::CubicTo, 12.22f, 586.86f, 14.38f, 598.48f, 17.0f, 610.0f},
    {K::CubicTo, 19.4f, 620.54f, 22.0f, 631.08f, 25.08f, 641.46f},
    {K::CubicTo, 28.16f, 651.85f, 31.71f, 662.08f, 36.0f, 672.0f},
    {K::CubicTo, 42.54f, 687.11f, 49.5f, 703.29f, 62.0f, 714.0f},
    {K::CubicTo, 73.72f, 724.04f, 89.76f, 728.73f, 105.0f, 731.12f},
    {K::CubicTo, 118.24f, 733.19f, 132.1f, 730.63f, 145.0f, 727.0f},
    {K::CubicTo, 157.48f, 723.48f, 169.49f, 717.6f, 180.0f, 710.0f},
    {K::CubicTo, 191.46f, 701.71f, 200.8f, 690.74f, 210.0f, 680.0f},
    {K::CubicTo, 215.42f, 673.67f, 220.42f, 667.01f, 225.32f, 660.25f},
    {K::CubicTo, 230.21f, 653.5f, 235.0f, 646.67f, 240.0f, 640.0f},
    {K::CubicTo, 245.0f, 633.33f, 249.77f, 626.48f, 254.66f, 619.72f},
    {K::CubicTo, 259.54f, 612.96f, 264.54f, 606.3f, 270.0f, 600.0f},
    {K::CubicTo, 280.81f, 587.53f, 291.85f, 574.96f, 305.0f, 565.0f},
    {K::CubicTo, 315.46f, 557.08f, 327.41f, 550.7f, 340.0f, 547.0f},
    {K::CubicTo, 348.07f, 544.63f, 356.38f, 543.2f, 364.76f, 542.21f},
    {K::CubicTo, 373.15f, 541.22f, 381.61f, 540.65f, 390.0f, 540.0f},
    {K::CubicTo, 400.92f, 539.15f, 411.87f, 538.65f, 422.83f, 538.36f},
    {K::CubicTo, 433.78f, 538.08f, 444.75f, 538.0f, 455.71f, 538.0f},
    {K::CubicTo, 466.66f, 538.0f, 477.63f, 538.08f, 488.58f, 538.36f},
    {K::CubicTo, 499.54f, 538.65f, 510.49f, 539.15f, 521.41f, 540.0f},
    {K::CubicTo, 529.8f, 540.65f, 538.26f, 541.22f, 546.65f, 542.21f},
    {K::CubicTo, 555.03f, 543.2f, 563.34f, 544.63f, 571.41f, 547.0f},
    {K::CubicTo, 584.0f, 550.7f, 595.95f, 557.08f, 606.41f, 565.0f},
    {K::CubicTo, 619.56f, 574.96f, 630.6f, 587.53f, 641.41f, 600.0f},
    {K::CubicTo, 646.87f, 606.3f, 651.87f, 612.96f, 656.75f, 619.72f},
    {K::CubicTo, 661.64f, 626.48f, 666.41f, 633.33f, 671.41f, 640.0f},
    {K::CubicTo, 681.41f, 653.33f, 690.56f, 667.35f, 701.41f, 680.0f},
    {K::CubicTo, 710.61f, 690.74f, 719.95f, 701.71f, 731.41f, 710.0f},
    {K::CubicTo, 741.92f, 717.6f, 753.93f, 723.48f, 766.41f, 727.0f},
    {K::CubicTo, 779.31f, 730.63f, 793.17f, 733.19f, 806.41f, 731.12f},
    {K::CubicTo, 821.65f, 728.73f, 837.69f, 724.04f, 849.41f, 714.0f},
    {K::CubicTo, 861.91f, 703.29f, 868.87f, 687.11f, 875.41f, 672.0f},
    {K::CubicTo, 879.7f, 662.08f, 883.25f, 651.85f, 886.33f, 641.46f},
    {K::CubicTo, 889.41f, 631.08f, 892.01f, 620.54f, 894.41f, 610.0f},
    {K::CubicTo, 897.03f, 598.48f, 899.19f, 586.86f, 901.0f, 575.18f},
    {K::CubicTo, 902.8f, 563.49f, 904.24f, 551.75f, 905.41f, 540.0f},
    {K::CubicTo, 906.57f, 528.38f, 907.3f, 516.72f, 907.74f, 505.04f},
    {K::CubicTo, 908.18f, 493.37f, 908.33f, 481.68f, 908.33f, 470.0f},
    {K::CubicTo, 908.33f, 458.32f, 907.99f, 446.65f, 907.45f, 434.98f},
    {K::CubicTo, 906.91f, 423.31f, 906.18f, 411.65f, 905.41f, 400.0f},
    {K::CubicTo, 904.53f, 386.64f, 903.63f, 373.28f, 902.53f, 359.94f},
    {K::CubicTo, 901.43f, 346.6f, 900.12f, 333.28f, 898.41f, 320.0f},
    {K::CubicTo, 897.11f, 309.92f, 895.72f, 299.82f, 893.97f, 289.79f},
    {K::CubicTo, 892.22f, 279.76f, 890.12f, 269.8f, 887.41f, 260.0f},
    {K::CubicTo, 883.11f, 244.43f, 877.86f, 228.77f, 869.41f, 215.0f},
    {K::CubicTo, 862.26f, 203.34f, 850.74f, 195.0f, 841.41f, 185.0f},
};

// A closed loop that starts at its lower right corner (804.28, 725.31) and climbs the right side.
// Its flat top at y = 308.82 runs from x 700 to x 210 in eight LineTo steps of 61.25 units each
// (700 − 210 = 490, and 490 / 8 = 61.25). It then descends the left side to (106.0, 725.62) and
// returns along a lower edge that rises to y 530 around x 455. The last curve lands on the
// starting point before the close.
constexpr OutlineCommand kCENTRE_PANEL_OUTLINE[] = {
    {K::MoveTo, 804.28f, 725.31f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 829.21f, 709.16f, 825.29f, 669.33f, 830.0f, 640.0f},
    {K::CubicTo, 833.17f, 620.22f, 835.44f, 600.22f, 836.68f, 580.17f},
    {K::CubicTo, 837.92f, 560.12f, 838.14f, 540.02f, 837.23f, 520.0f},
    {K::CubicTo, 836.46f, 503.11f, 835.49f, 485.88f, 833.04f, 468.99f},
    {K::CubicTo, 830.59f, 452.09f, 826.67f, 435.54f, 820.0f, 420.0f},
    {K::CubicTo, 806.86f, 389.37f, 784.45f, 362.65f, 760.0f, 340.0f},
    {K::CubicTo, 743.47f, 324.68f, 722.54f, 308.82f, 700.0f, 308.82f},
    {K::LineTo, 638.75f, 308.82f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 577.5f, 308.82f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 516.25f, 308.82f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 455.0f, 308.82f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 393.75f, 308.82f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 332.5f, 308.82f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 271.25f, 308.82f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 210.0f, 308.82f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 187.46f, 308.82f, 166.4f, 324.54f, 150.0f, 340.0f},
    {K::CubicTo, 126.03f, 362.59f, 104.95f, 389.71f, 92.0f, 420.0f},
    {K::CubicTo, 85.33f, 435.6f, 81.05f, 452.13f, 78.21f, 468.99f},
    {K::CubicTo, 75.37f, 485.86f, 73.96f, 503.06f, 73.04f, 520.0f},
    {K::CubicTo, 71.95f, 540.0f, 72.1f, 560.11f, 73.32f, 580.17f},
    {K::CubicTo, 74.54f, 600.22f, 76.83f, 620.22f, 80.0f, 640.0f},
    {K::CubicTo, 84.72f, 669.45f, 80.94f, 709.44f, 106.0f, 725.62f},
    {K::CubicTo, 126.69f, 738.98f, 156.05f, 716.44f, 176.0f, 702.0f},
    {K::CubicTo, 200.34f, 684.39f, 214.39f, 655.77f, 234.0f, 633.0f},
    {K::CubicTo, 255.73f, 607.77f, 272.05f, 576.1f, 300.0f, 558.0f},
    {K::CubicTo, 326.21f, 541.03f, 359.27f, 537.55f, 390.0f, 532.0f},
    {K::CubicTo, 411.38f, 528.14f, 433.41f, 530.0f, 455.13f, 530.0f},
    {K::CubicTo, 476.86f, 530.0f, 498.89f, 528.14f, 520.27f, 532.0f},
    {K::CubicTo, 551.0f, 537.55f, 584.06f, 541.03f, 610.27f, 558.0f},
    {K::CubicTo, 638.22f, 576.1f, 654.54f, 607.77f, 676.27f, 633.0f},
    {K::CubicTo, 695.88f, 655.77f, 709.9f, 684.43f, 734.27f, 702.0f},
    {K::CubicTo, 754.22f, 716.39f, 783.64f, 738.68f, 804.28f, 725.31f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Starts at the lower tip (63.74, 711.34) and rises along the outer left edge to the top. It then
// reaches (266.84, 162.0) and drops straight to (262.0, 320.0) through the exact midpoint (264.42,
// 241.0), since (266.84 + 262.0) / 2 = 264.42 and (162 + 320) / 2 = 241. From there the inner edge
// curves down and out through (200, 480) and (160, 590) back to the tip. Moving the straight
// edge's ends without updating that midpoint puts a kink in the edge.
constexpr OutlineCommand kLEFT_WING_OUTLINE[] = {
    {K::MoveTo, 63.74f, 711.34f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 34.47f, 719.82f, 28.79f, 659.71f, 22.0f, 630.0f},
    {K::CubicTo, 16.04f, 603.91f, 12.52f, 577.29f, 10.58f, 550.5f},
    {K::CubicTo, 8.63f, 523.71f, 8.26f, 496.76f, 8.57f, 470.0f},
    {K::CubicTo, 8.92f, 439.86f, 9.62f, 409.48f, 12.06f, 379.32f},
    {K::CubicTo, 14.49f, 349.17f, 18.67f, 319.24f, 26.0f, 290.0f},
    {K::CubicTo, 35.57f, 251.82f, 52.62f, 213.27f, 80.0f, 185.0f},
    {K::CubicTo, 97.09f, 167.36f, 125.85f, 166.45f, 150.0f, 162.0f},
    {K::CubicTo, 172.96f, 157.76f, 196.69f, 157.78f, 220.0f, 159.18f},
    {K::LineTo, 266.84f, 162.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 264.42f, 241.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 262.0f, 320.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 261.31f, 342.66f, 230.19f, 353.86f, 222.0f, 375.0f},
    {K::CubicTo, 209.08f, 408.34f, 209.91f, 445.64f, 200.0f, 480.0f},
    {K::CubicTo, 189.19f, 517.49f, 179.8f, 556.38f, 160.0f, 590.0f},
    {K::CubicTo, 146.9f, 612.24f, 135.23f, 638.98f, 120.64f, 661.96f},
    {K::CubicTo, 106.05f, 684.94f, 88.53f, 704.15f, 63.74f, 711.34f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Starts on the outer right edge at (902.84, 602.66) and sweeps down to the lower tip near
// (843.32, 712.08), then climbs the inner edge through (710.9, 488.0) to (647.89, 320.0). A single
// LineTo carries the straight edge from there to (640.69, 162.0), and a second one goes on to
// (689.24, 159.02). The top and outer edge then curve back to the start. These x values do not
// mirror the left wing's (63.74 and 902.84 sum to 966.58), so each wing is shaped on its own.
constexpr OutlineCommand kRIGHT_WING_OUTLINE[] = {
    {K::MoveTo, 902.84f, 602.66f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 895.69f, 643.04f, 882.94f, 704.1f, 843.32f, 712.08f},
    {K::CubicTo, 807.79f, 719.23f, 791.57f, 659.54f, 772.93f, 628.0f},
    {K::CubicTo, 747.0f, 584.12f, 727.85f, 536.19f, 710.9f, 488.0f},
    {K::CubicTo, 696.55f, 447.19f, 694.58f, 402.49f, 679.39f, 362.0f},
    {K::CubicTo, 673.22f, 345.55f, 648.69f, 337.58f, 647.89f, 320.0f},
    {K::LineTo, 640.69f, 162.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 689.24f, 159.02f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 725.52f, 156.79f, 765.03f, 155.49f, 797.54f, 172.0f},
    {K::CubicTo, 828.7f, 187.82f, 855.51f, 217.14f, 868.43f, 250.0f},
    {K::CubicTo, 889.37f, 303.29f, 890.09f, 362.84f, 895.01f, 420.0f},
    {K::CubicTo, 897.62f, 450.33f, 901.22f, 481.01f, 902.84f, 511.6f},
    {K::CubicTo, 904.46f, 542.19f, 904.1f, 572.69f, 902.84f, 602.66f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Starts midway along the lower edge at (452.27, 328.53) and runs straight left to (310.0,
// 326.83). It curves up the left side, rounds the top-left corner near (275.0, 147.1), and follows
// a top edge that stays within y 145.89 to 146.04 from x 300 to x 606. The right side comes down
// through (631.0, 147.1) and (624.0, 310.46), and the lower edge returns through (524.22, 328.53)
// to the start.
constexpr OutlineCommand kTOUCHPAD_OUTLINE[] = {
    {K::MoveTo, 452.27f, 328.53f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 310.0f, 326.83f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 299.16f, 326.83f, 286.65f, 320.16f, 282.0f, 310.46f},
    {K::CubicTo, 271.52f, 288.59f, 271.71f, 263.1f, 268.0f, 239.18f},
    {K::CubicTo, 264.18f, 214.55f, 257.54f, 189.77f, 259.43f, 164.92f},
    {K::CubicTo, 260.03f, 157.09f, 267.82f, 150.44f, 275.0f, 147.1f},
    {K::CubicTo, 282.55f, 143.59f, 291.66f, 146.09f, 300.0f, 146.04f},
    {K::CubicTo, 325.33f, 145.89f, 350.67f, 145.89f, 376.0f, 145.93f},
    {K::CubicTo, 401.33f, 145.97f, 426.67f, 146.04f, 452.0f, 146.04f},
    {K::CubicTo, 477.67f, 146.04f, 503.33f, 145.97f, 529.0f, 145.93f},
    {K::CubicTo, 554.67f, 145.89f, 580.33f, 145.89f, 606.0f, 146.04f},
    {K::CubicTo, 614.34f, 146.09f, 623.41f, 143.67f, 631.0f, 147.1f},
    {K::CubicTo, 638.45f, 150.47f, 647.13f, 156.83f, 647.74f, 164.92f},
    {K::CubicTo, 649.63f, 189.81f, 642.02f, 214.54f, 638.0f, 239.18f},
    {K::CubicTo, 634.1f, 263.07f, 634.48f, 288.59f, 624.0f, 310.46f},
    {K::CubicTo, 619.35f, 320.16f, 606.79f, 325.8f, 596.0f, 326.83f},
    {K::CubicTo, 572.16f, 329.1f, 548.2f, 329.1f, 524.22f, 328.53f},
    {K::CubicTo, 500.24f, 327.96f, 476.23f, 326.83f, 452.27f, 328.53f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// A flat capsule spanning x 431.96 to 477.59 and y 468.7 to 477.47, so about 45.6 units wide and
// 8.8 tall. Both rounded ends turn at y 473.1, halfway between the top and bottom edges. It starts
// and ends at (454.47, 468.7) on the top edge.
constexpr OutlineCommand kMUTE_BUTTON_OUTLINE[] = {
    {K::MoveTo, 454.47f, 468.7f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 470.0f, 468.7f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 471.86f, 468.7f, 473.89f, 468.67f, 475.5f, 469.6f},
    {K::CubicTo, 476.68f, 470.28f, 477.59f, 471.74f, 477.59f, 473.1f},
    {K::CubicTo, 477.59f, 474.46f, 476.68f, 475.92f, 475.5f, 476.6f},
    {K::CubicTo, 473.89f, 477.53f, 471.85f, 477.39f, 470.0f, 477.47f},
    {K::CubicTo, 464.84f, 477.68f, 459.67f, 477.47f, 454.5f, 477.47f},
    {K::CubicTo, 449.33f, 477.47f, 444.16f, 477.69f, 439.0f, 477.47f},
    {K::CubicTo, 437.31f, 477.4f, 435.44f, 477.49f, 434.0f, 476.6f},
    {K::CubicTo, 432.85f, 475.89f, 431.96f, 474.45f, 431.96f, 473.1f},
    {K::CubicTo, 431.96f, 471.75f, 432.85f, 470.32f, 434.0f, 469.6f},
    {K::CubicTo, 435.44f, 468.7f, 437.31f, 468.77f, 439.0f, 468.7f},
    {K::CubicTo, 444.15f, 468.47f, 449.31f, 468.7f, 454.47f, 468.7f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// A dome over a flat base. From (208.41, 148.78) the base runs left through (188.0, 155.6),
// (150.0, 156.01) and (130.07, 155.57) to (110.15, 155.14), and the cubics then climb to the crown
// at (160.0, 99.99) and come back down to the start. R2_OUTLINE is this shape reflected about x =
// 455.145, so a change here needs its partner there: 110.15 pairs with 800.14 and 160.0 with
// 750.29, each pair summing to 910.29.
constexpr OutlineCommand kL2_OUTLINE[] = {
    {K::MoveTo, 208.41f, 148.78f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 188.0f, 155.6f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 150.0f, 156.01f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 130.07f, 155.57f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 110.15f, 155.14f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 104.42f, 155.01f, 107.77f, 143.65f, 108.73f, 138.0f},
    {K::CubicTo, 109.42f, 133.98f, 110.26f, 129.86f, 111.54f, 125.93f},
    {K::CubicTo, 112.83f, 122.0f, 114.55f, 118.26f, 117.0f, 115.0f},
    {K::CubicTo, 121.33f, 109.23f, 128.19f, 105.38f, 135.0f, 103.0f},
    {K::CubicTo, 138.96f, 101.62f, 143.11f, 100.86f, 147.32f, 100.46f},
    {K::CubicTo, 151.53f, 100.05f, 155.8f, 99.99f, 160.0f, 99.99f},
    {K::CubicTo, 164.2f, 99.99f, 168.46f, 100.06f, 172.67f, 100.48f},
    {K::CubicTo, 176.88f, 100.89f, 181.03f, 101.64f, 185.0f, 103.0f},
    {K::CubicTo, 191.12f, 105.09f, 196.86f, 109.03f, 201.0f, 114.0f},
    {K::CubicTo, 205.22f, 119.06f, 207.81f, 125.55f, 209.18f, 132.0f},
    {K::CubicTo, 210.35f, 137.48f, 213.72f, 147.01f, 208.41f, 148.78f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Visits L2's points reflected and in the same order, but starts at the reflection of L2's fifth
// point (110.15, 155.14) instead of its first. It goes over the crown at (750.29, 99.99), reaches
// (701.88, 148.78), and ends with the base LineTo rows that L2 begins with. Because a reflection
// reverses the turning direction, the two loops wind opposite ways.
constexpr OutlineCommand kR2_OUTLINE[] = {
    {K::MoveTo, 800.14f, 155.14f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 805.87f, 155.01f, 802.52f, 143.65f, 801.56f, 138.0f},
    {K::CubicTo, 800.87f, 133.98f, 800.03f, 129.86f, 798.75f, 125.93f},
    {K::CubicTo, 797.46f, 122.0f, 795.74f, 118.26f, 793.29f, 115.0f},
    {K::CubicTo, 788.96f, 109.23f, 782.1f, 105.38f, 775.29f, 103.0f},
    {K::CubicTo, 771.33f, 101.62f, 767.18f, 100.86f, 762.97f, 100.46f},
    {K::CubicTo, 758.76f, 100.05f, 754.49f, 99.99f, 750.29f, 99.99f},
    {K::CubicTo, 746.09f, 99.99f, 741.83f, 100.06f, 737.62f, 100.48f},
    {K::CubicTo, 733.41f, 100.89f, 729.26f, 101.64f, 725.29f, 103.0f},
    {K::CubicTo, 719.17f, 105.09f, 713.43f, 109.03f, 709.29f, 114.0f},
    {K::CubicTo, 705.07f, 119.06f, 702.48f, 125.55f, 701.11f, 132.0f},
    {K::CubicTo, 699.94f, 137.48f, 696.57f, 147.01f, 701.88f, 148.78f},
    {K::LineTo, 722.29f, 155.6f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 760.29f, 156.01f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 780.22f, 155.57f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 800.14f, 155.14f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// A small closed band of five cubics that starts and ends at (226.89, 153.84). Its upper edge arcs
// through (170.0, 137.18), and at the left end it dips to (103.33, 173.11). Its y range of roughly
// 137 to 174 overlaps L2's base near y 155.
constexpr OutlineCommand kL1_OUTLINE[] = {
    {K::MoveTo, 226.89f, 153.84f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 230.95f, 134.5f, 189.74f, 138.01f, 170.0f, 137.18f},
    {K::CubicTo, 150.29f, 136.35f, 129.37f, 139.64f, 112.0f, 149.0f},
    {K::CubicTo, 104.48f, 153.05f, 95.0f, 171.22f, 103.33f, 173.11f},
    {K::CubicTo, 123.76f, 177.74f, 144.3f, 164.23f, 165.0f, 161.0f},
    {K::CubicTo, 185.52f, 157.8f, 222.62f, 174.16f, 226.89f, 153.84f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Starts at its right end (805.8, 173.73), runs left along the lower edge to (682.54, 153.5), then
// goes back right along the upper edge through (740.0, 137.84). Its points only roughly reflect
// L1's about the body's centre line (226.89 and 682.54 sum to 909.43, while 170.0 and 740.0 sum to
// 910.0), so the two are tuned separately.
constexpr OutlineCommand kR1_OUTLINE[] = {
    {K::MoveTo, 805.8f, 173.73f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 785.94f, 178.31f, 766.11f, 164.3f, 746.0f, 161.0f},
    {K::CubicTo, 724.98f, 157.55f, 687.88f, 174.12f, 682.54f, 153.5f},
    {K::CubicTo, 677.56f, 134.28f, 720.16f, 138.61f, 740.0f, 137.84f},
    {K::CubicTo, 759.67f, 137.07f, 780.72f, 139.57f, 798.0f, 149.0f},
    {K::CubicTo, 805.59f, 153.14f, 814.22f, 171.79f, 805.8f, 173.73f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// A box with a pointed lower end: its sides stand at x 137.45 and 179.96, its top at y 230.74, and
// its point at (158.7, 277.81). That point lies on the box's centre line, since (137.45 + 179.96)
// / 2 ≈ 158.7. All four arrow outlines point at one shared centre near (158.7, 295), with this tip
// about 17 units above it.
constexpr OutlineCommand kDPAD_UP_OUTLINE[] = {
    {K::MoveTo, 179.96f, 241.41f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 179.96f, 262.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 179.96f, 263.89f, 178.06f, 265.43f, 176.5f, 266.5f},
    {K::LineTo, 161.5f, 276.8f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 160.68f, 277.36f, 159.69f, 277.81f, 158.7f, 277.81f},
    {K::CubicTo, 157.71f, 277.81f, 156.72f, 277.36f, 155.9f, 276.8f},
    {K::LineTo, 140.9f, 266.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 139.34f, 265.43f, 137.45f, 263.89f, 137.45f, 262.0f},
    {K::LineTo, 137.45f, 241.41f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 137.45f, 236.64f, 142.23f, 230.74f, 147.0f, 230.74f},
    {K::LineTo, 170.4f, 230.74f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 172.79f, 230.74f, 175.18f, 232.21f, 176.97f, 234.28f},
    {K::CubicTo, 178.76f, 236.35f, 179.96f, 239.02f, 179.96f, 241.41f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Same width as the up arrow, x 137.45 to 179.96, but flipped: its point at (158.7, 311.67) faces
// up, about 17 units below the shared centre, and its flat end lies at y 360.35. It starts at
// (177.4, 357.17) on the lower right corner curve rather than on a straight edge.
constexpr OutlineCommand kDPAD_DOWN_OUTLINE[] = {
    {K::MoveTo, 177.4f, 357.17f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 179.22f, 355.18f, 179.96f, 352.2f, 179.96f, 349.5f},
    {K::LineTo, 179.96f, 329.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 179.96f, 327.55f, 178.0f, 326.03f, 176.5f, 324.8f},
    {K::LineTo, 161.5f, 312.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 160.75f, 311.88f, 159.67f, 311.67f, 158.7f, 311.67f},
    {K::CubicTo, 157.73f, 311.67f, 156.65f, 311.88f, 155.9f, 312.5f},
    {K::LineTo, 140.9f, 324.8f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 139.4f, 326.03f, 137.45f, 327.56f, 137.45f, 329.5f},
    {K::LineTo, 137.45f, 349.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 137.45f, 351.91f, 138.63f, 354.62f, 140.42f, 356.73f},
    {K::CubicTo, 142.2f, 358.84f, 144.59f, 360.35f, 147.0f, 360.35f},
    {K::LineTo, 170.0f, 360.35f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 172.68f, 360.35f, 175.58f, 359.15f, 177.4f, 357.17f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// A box from x 93.9 to about 141.5 between y 274.25 and 316.8, whose right end narrows to a blunt
// tip between (140.97, 291.55) and (140.97, 299.45). The tip's middle, y 295.5, is halfway between
// the box's top and bottom, since (274.25 + 316.8) / 2 ≈ 295.5. Its x values mirror the right
// arrow's about x 158.705: 93.9 with 223.51, and 140.97 with 176.44, each sum to 317.41.
constexpr OutlineCommand kDPAD_LEFT_OUTLINE[] = {
    {K::MoveTo, 140.97f, 299.45f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 140.68f, 300.75f, 139.48f, 301.69f, 138.5f, 302.6f},
    {K::LineTo, 126.5f, 313.7f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 125.06f, 315.03f, 123.46f, 316.8f, 121.5f, 316.8f},
    {K::LineTo, 104.0f, 316.8f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 101.71f, 316.8f, 99.19f, 315.62f, 97.23f, 313.87f},
    {K::CubicTo, 95.28f, 312.11f, 93.9f, 309.79f, 93.9f, 307.5f},
    {K::LineTo, 93.9f, 283.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 93.9f, 278.93f, 99.43f, 274.25f, 104.0f, 274.25f},
    {K::LineTo, 121.5f, 274.25f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 123.45f, 274.25f, 125.07f, 275.97f, 126.5f, 277.3f},
    {K::LineTo, 138.5f, 288.4f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 139.48f, 289.31f, 140.68f, 290.25f, 140.97f, 291.55f},
    {K::CubicTo, 141.54f, 294.12f, 141.54f, 296.88f, 140.97f, 299.45f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// The left arrow reflected about x = 158.705, with its blunt tip between (176.44, 291.55) and
// (176.44, 299.45) facing left. Its top sits at y 274.29 rather than the left arrow's 274.25. It
// starts at the upper right corner (223.51, 284.09).
constexpr OutlineCommand kDPAD_RIGHT_OUTLINE[] = {
    {K::MoveTo, 223.51f, 284.09f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 223.51f, 307.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 223.51f, 312.08f, 217.98f, 316.8f, 213.4f, 316.8f},
    {K::LineTo, 195.9f, 316.8f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 193.94f, 316.8f, 192.34f, 315.03f, 190.9f, 313.7f},
    {K::LineTo, 178.9f, 302.6f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 177.92f, 301.7f, 176.73f, 300.75f, 176.44f, 299.45f},
    {K::CubicTo, 175.87f, 296.88f, 175.87f, 294.12f, 176.44f, 291.55f},
    {K::CubicTo, 176.73f, 290.25f, 177.92f, 289.3f, 178.9f, 288.4f},
    {K::LineTo, 190.9f, 277.3f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 192.33f, 275.98f, 193.95f, 274.29f, 195.9f, 274.29f},
    {K::LineTo, 213.4f, 274.29f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 218.09f, 274.29f, 223.51f, 279.4f, 223.51f, 284.09f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// A narrow slanted capsule within x 218.11 to 237.21 and y 190.56 to 223.18. Its two straight
// sides run from (232.29, 196.3) to (236.88, 216.0) and from (223.34, 218.4) to (218.75, 198.7).
// Both move 4.59 units in x per 19.7 in y, so they are parallel and the capsule leans with its top
// to the left. The last row is a cubic that lands on the start.
constexpr OutlineCommand kCREATE_BUTTON_OUTLINE[] = {
    {K::MoveTo, 224.03f, 191.39f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 225.01f, 190.56f, 226.43f, 190.56f, 227.59f, 191.2f},
    {K::CubicTo, 229.69f, 192.38f, 231.79f, 194.16f, 232.29f, 196.3f},
    {K::LineTo, 236.88f, 216.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 237.21f, 217.4f, 236.66f, 219.05f, 235.63f, 220.43f},
    {K::CubicTo, 234.61f, 221.8f, 233.1f, 222.89f, 231.49f, 223.18f},
    {K::CubicTo, 228.28f, 223.75f, 223.99f, 221.2f, 223.34f, 218.4f},
    {K::LineTo, 218.75f, 198.7f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 218.11f, 195.96f, 221.19f, 193.34f, 224.03f, 191.39f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// A slanted capsule near the right grip, within about x 672.9 to 692.1 and y 190.1 to 222.9. It
// leans the other way from the create button: the side from (677.72, 196.3) to (673.45, 216.0)
// moves 4.27 units left over 19.7 down. Its last row before the close is a LineTo back to (691.58,
// 199.27).
constexpr OutlineCommand kOPTIONS_BUTTON_OUTLINE[] = {
    {K::MoveTo, 691.58f, 199.27f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 692.07f, 197.63f, 691.55f, 195.62f, 690.46f, 193.93f},
    {K::CubicTo, 689.38f, 192.24f, 687.72f, 190.87f, 685.94f, 190.49f},
    {K::CubicTo, 684.27f, 190.13f, 682.38f, 190.8f, 680.83f, 191.94f},
    {K::CubicTo, 679.28f, 193.09f, 678.06f, 194.72f, 677.72f, 196.3f},
    {K::LineTo, 673.45f, 216.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 672.88f, 218.61f, 675.65f, 222.09f, 678.47f, 222.47f},
    {K::CubicTo, 681.48f, 222.88f, 685.23f, 220.44f, 686.05f, 217.7f},
    {K::LineTo, 691.58f, 199.27f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// First of PS_EMBLEM_OUTLINES: a stem from x 447.5 to 456.5 with a bowl bulging right to about x
// 468.5. The top edge is split into two LineTo steps of 4.5 units in x. The bowl's inner edge
// drops straight from (458.5, 419.8) to (458.5, 413.8) and curves back to (456.5, 407.4) on the
// stem. The close draws the left edge from (447.5, 428.0) up to the start.
constexpr OutlineCommand kPS_P[] = {
    {K::MoveTo, 447.5f, 399.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 452.0f, 400.8f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 456.5f, 402.2f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 468.5f, 405.5f, 469.0f, 419.5f, 458.5f, 419.8f},
    {K::LineTo, 458.5f, 413.8f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 462.5f, 413.2f, 461.8f, 407.8f, 456.5f, 407.4f},
    {K::LineTo, 456.5f, 431.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 452.0f, 429.6f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 447.5f, 428.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Second emblem outline: a hooked stroke that starts at (459.8, 422.2), reaches right to about x
// 478.7, and comes back along an inner edge. Its left side lies on x = 459.8 in two LineTo pieces,
// from 431.2 to 427.4 and from 425.6 back to 422.2 at the start.
constexpr OutlineCommand kPS_SR[] = {
    {K::MoveTo, 459.8f, 422.2f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 467.0f, 419.6f, 476.5f, 419.4f, 478.2f, 421.6f},
    {K::CubicTo, 478.7f, 423.8f, 475.0f, 425.8f, 470.0f, 427.6f},
    {K::LineTo, 459.8f, 431.2f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 459.8f, 427.4f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 464.5f, 425.6f, 470.5f, 424.0f, 471.5f, 423.2f},
    {K::CubicTo, 471.8f, 422.2f, 466.0f, 422.4f, 459.8f, 425.6f},
    {K::LineTo, 459.8f, 422.2f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Third emblem outline, facing the other way from kPS_SR. Its right side lies on x = 444.5, going
// from the start at 421.8 to 423.6 and 425.4 in two equal 1.8-unit steps, and again from 427.8 to
// 431.2. The part in between reaches left to about x 430.8.
constexpr OutlineCommand kPS_SL[] = {
    {K::MoveTo, 444.5f, 421.8f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 444.5f, 423.6f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 444.5f, 425.4f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 438.6f, 427.5f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 436.2f, 428.4f, 437.0f, 429.6f, 440.2f, 429.2f},
    {K::LineTo, 444.5f, 427.8f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::LineTo, 444.5f, 431.2f, 0.0f, 0.0f, 0.0f, 0.0f},
    {K::CubicTo, 437.5f, 433.0f, 430.8f, 432.6f, 430.8f, 429.6f},
    {K::CubicTo, 431.4f, 427.0f, 437.5f, 424.4f, 444.5f, 421.8f},
    {K::Close, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

}  // namespace

// Each public table wraps the array of the same name with a leading k. Those arrays sit in the
// unnamed namespace and so have internal linkage, which means other files reach the outlines only
// through these objects. A new outline needs both its array above and a wrapper here.
const OutlineTable BODY_OUTLINE{kBODY_OUTLINE};
const OutlineTable CENTRE_PANEL_OUTLINE{kCENTRE_PANEL_OUTLINE};
const OutlineTable LEFT_WING_OUTLINE{kLEFT_WING_OUTLINE};
const OutlineTable RIGHT_WING_OUTLINE{kRIGHT_WING_OUTLINE};
const OutlineTable TOUCHPAD_OUTLINE{kTOUCHPAD_OUTLINE};
const OutlineTable MUTE_BUTTON_OUTLINE{kMUTE_BUTTON_OUTLINE};
const OutlineTable L2_OUTLINE{kL2_OUTLINE};
const OutlineTable R2_OUTLINE{kR2_OUTLINE};
const OutlineTable L1_OUTLINE{kL1_OUTLINE};
const OutlineTable R1_OUTLINE{kR1_OUTLINE};
const OutlineTable DPAD_UP_OUTLINE{kDPAD_UP_OUTLINE};
const OutlineTable DPAD_DOWN_OUTLINE{kDPAD_DOWN_OUTLINE};
const OutlineTable DPAD_LEFT_OUTLINE{kDPAD_LEFT_OUTLINE};
const OutlineTable DPAD_RIGHT_OUTLINE{kDPAD_RIGHT_OUTLINE};
const OutlineTable CREATE_BUTTON_OUTLINE{kCREATE_BUTTON_OUTLINE};
const OutlineTable OPTIONS_BUTTON_OUTLINE{kOPTIONS_BUTTON_OUTLINE};
// The order is P, SR, SL, so index 0 is kPS_P, 1 is kPS_SR and 2 is kPS_SL. Any code that picks an
// emblem part by index depends on this order.
const std::array<OutlineTable, 3> PS_EMBLEM_OUTLINES{OutlineTable{kPS_P}, OutlineTable{kPS_SR}, OutlineTable{kPS_SL}};

}  // namespace tindrale::ui::widgets
