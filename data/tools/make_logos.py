#!/usr/bin/env python3
# Writes the demo logos LOGO.BMP, LOGO1.BMP and VENDOR.BMP (24-bit, 500 x 100)
# into the current folder: shapes and block letters, no imaging library.
import struct, math
F = {
'A':["01110","10001","10001","11111","10001","10001","10001"],
'B':["11110","10001","10001","11110","10001","10001","11110"],
'C':["01111","10000","10000","10000","10000","10000","01111"],
'D':["11110","10001","10001","10001","10001","10001","11110"],
'E':["11111","10000","10000","11110","10000","10000","11111"],
'H':["10001","10001","10001","11111","10001","10001","10001"],
'I':["01110","00100","00100","00100","00100","00100","01110"],
'L':["10000","10000","10000","10000","10000","10000","11111"],
'N':["10001","11001","10101","10011","10001","10001","10001"],
'O':["01110","10001","10001","10001","10001","10001","01110"],
'P':["11110","10001","10001","11110","10000","10000","10000"],
'R':["11110","10001","10001","11110","10100","10010","10001"],
'S':["01111","10000","10000","01110","00001","00001","11110"],
'T':["11111","00100","00100","00100","00100","00100","00100"],
'U':["10001","10001","10001","10001","10001","10001","01110"],
'V':["10001","10001","10001","10001","10001","01010","00100"],
'W':["10001","10001","10001","10101","10101","10101","01010"],
' ':["00000"]*7,
}
def img(w,h,bg): return [[bg]*w for _ in range(h)]
def text(im,x,y,s,scale,col):
    for ch in s:
        g=F[ch]
        for r,row in enumerate(g):
            for c,b in enumerate(row):
                if b=='1':
                    for dy in range(scale):
                        for dx in range(scale):
                            yy,xx=y+r*scale+dy,x+c*scale+dx
                            if 0<=yy<len(im) and 0<=xx<len(im[0]): im[yy][xx]=col
        x+=6*scale
def circle(im,cx,cy,r,col):
    for y in range(cy-r,cy+r+1):
        for x in range(cx-r,cx+r+1):
            if (x-cx)**2+(y-cy)**2<=r*r: im[y][x]=col
def rect(im,l,t,r,b,col,fill=True):
    for y in range(t,b):
        for x in range(l,r):
            if fill or y in (t,b-1) or x in (l,r-1): im[y][x]=col
def save(im,path):
    h=len(im); w=len(im[0]); pad=(4-(w*3)%4)%4
    data=b''.join(b''.join(bytes((c[2],c[1],c[0])) for c in im[y])+b'\0'*pad for y in range(h-1,-1,-1))
    hdr=b'BM'+struct.pack('<IHHI',54+len(data),0,0,54)+struct.pack('<IiiHHIIiiII',40,w,h,1,24,0,len(data),2835,2835,0,0)
    open(path,'wb').write(hdr+data)
blue=(0x1f,0x4e,0x79); gold=(0xf2,0xc9,0x4c); white=(255,255,255); red=(0x7a,0x1f,0x1f); grey=(0x33,0x33,0x33)
im=img(500,100,blue)
for i,c in enumerate([(0xd9,0x48,0x3b),(0xf2,0xc9,0x4c),(0x3b,0x8e,0x5a),(0x4a,0x90,0xd9)]):
    circle(im,22+i*16,50,13,c)
text(im,104,32,"OLVARO PAINTS",5,white); save(im,"LOGO.BMP")
im=img(500,100,red); rect(im,20,20,80,80,gold)
text(im,100,29,"OLVARO INTERIORS",5,white); save(im,"LOGO1.BMP")
im=img(500,100,white); rect(im,2,2,498,98,grey,False)
text(im,20,15,"COLOUR CORNER",5,grey); text(im,20,65,"PAINT SHOP  HARBOUR ROAD",3,grey); save(im,"VENDOR.BMP")
