// The GLSL texts of the shared programs. Each is kept as the show has always compiled it, with
// the literals a strict GLSL compiler needs (float 2.0, rising-edge smoothstep).
#pragma once

namespace shaders {

// Passes the first texture coordinate through as tc, fixed-function transform and colour.
constexpr const char* sharedVertex =
    "varying vec2 tc;void main(){tc=vec2(gl_MultiTexCoord0.x,gl_MultiTexCoord0.y);"
    "gl_Position=ftransform();gl_FrontColor=gl_Color;}";

// Disc ring: full coverage between squared radii "inner" and "outer" around the square's
// centre, a soft edge one screen-space derivative wide on either side.
constexpr const char* discRing =
    "varying vec2 tc;uniform float inner;uniform float outer;void main(){vec2 stc=tc+vec2(-0.5,-0.5);"
    "float cutoff=inner+(outer-inner)/2.0;float i=(stc.x*stc.x)+(stc.y*stc.y);"
    "float dp=length(vec2(length(dFdx(tc)),length(dFdy(tc))));float alpha=1.0;"
    "if(i>cutoff) {alpha=1.0-smoothstep(outer,outer + dp,i);} else {alpha=smoothstep(inner-dp,inner,i);}"
    "gl_FragColor=vec4(gl_Color.rgb,alpha);}";

// Quadratic curve (Loop-Blinn), coverage from the colour's alpha.
constexpr const char* curveCoverage =
    "varying vec2 tc;void main(){float i=(tc.x*tc.x)-tc.y;vec2 px=dFdx(tc);vec2 py=dFdy(tc);"
    "float fx=(2.0*tc.x)*px.x-px.y;float fy=(2.0*tc.x)*py.x-py.y;"
    "float sd=(tc.x*tc.x-tc.y)/sqrt(fx*fx+fy*fy);gl_FragColor=vec4(gl_Color.rgb,sd-0.5*gl_Color.a);}";

// Quadratic curve, covering the other side.
constexpr const char* curveInverted =
    "varying vec2 tc;void main(){float i=(tc.x*tc.x)-tc.y;vec2 px=dFdx(tc);vec2 py=dFdy(tc);"
    "float fx=(2.0*tc.x)*px.x-px.y;float fy=(2.0*tc.x)*py.x-py.y;"
    "float sd=(tc.x*tc.x-tc.y)/sqrt(fx*fx+fy*fy);gl_FragColor=vec4(gl_Color.rgb,0.5-sd);}";

// Average of four textures (fixed-function vertex stage).
constexpr const char* fourTextureAverage =
    "uniform sampler2D tex1,tex2,tex3,tex4;void main(){gl_FragColor=texture2D(tex1,gl_TexCoord[0].xy)*0.25"
    "+texture2D(tex2,gl_TexCoord[0].xy)*0.25+texture2D(tex3,gl_TexCoord[0].xy)*0.25"
    "+texture2D(tex4,gl_TexCoord[0].xy)*0.25;}";

// Glow: 19-tap blur along dir (stage 0), along the swapped dir (stage 1), or the blurred
// picture added onto the source (stage 2).
constexpr const char* glow =
    "#version 120\nuniform int stage; uniform float blend;uniform float glow;uniform float blur;"
    "uniform vec2 dir;uniform sampler2D srcSampler;uniform sampler2D tempSampler;varying vec2 tc;\n"
    "#define WT_NORMALIZE (1.0/(1.0+2.0*(0.93+0.8+0.7+0.6+0.5+0.4+0.3+0.2+0.1)))\n"
    "vec4 fpGaussianPass(const vec2 tc,const vec2 bdir){vec4 c2;vec4 c=texture2D(srcSampler,tc.xy)*(WT_NORMALIZE);"
    "float extra=0.13;vec2 dir=bdir;for(int i=8;i>=0;i--){c2=texture2D(srcSampler,tc.xy+dir);"
    "c+=c2*((0.1*i+extra)*WT_NORMALIZE);c2=texture2D(srcSampler,tc.xy-dir);"
    "c+=c2 * ((0.1*i+extra)*WT_NORMALIZE);dir+=bdir;extra=0.1;}return c*glow;}"
    "void main() {if(stage==0){gl_FragColor=fpGaussianPass(tc,vec2(dir.x/blur,dir.y/blur))*blend;}"
    "else if(stage==1){gl_FragColor=fpGaussianPass(tc,vec2(dir.y/blur,dir.x/blur))*blend;}"
    "else{gl_FragColor=(texture2D(tempSampler,tc.xy) * blend)+ texture2D(srcSampler,tc.xy);}}";

}  // namespace shaders
