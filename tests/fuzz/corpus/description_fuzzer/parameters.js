de_DE.UTF-8
//qfjs:Blur
//qfjs-param radius integer 1..50 = 5 : Radius
//qfjs-param(de_de) radius : Radius in Pixel
//qfjs-param amount number 0..2 step 0.1 = 1 : Amount
//qfjs-param mode choice soft|hard = soft : Edges
//qfjs-param tint color = #ff8800 : Tint
//qfjs-param keepAlpha bool = true : Keep
//qfjs-param note text = : Note
//qfjs-param bad integer 9..1 = 5 : Bad
SetVersion(8);
